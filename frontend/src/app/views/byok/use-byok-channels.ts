// The editor's list: loaded for the plan whenever it changes, edited in memory, saved and applied on request.
import { useCallback, useEffect, useRef, useState } from 'react'
import { error_text, invoke } from '@/lib/native'
import { byok_to_wire, channels_from_wire, normalize_byok_channels, type PageByokChannel } from './channels'
import { type ByokPlan, is_editable_plan } from './providers'

export interface ByokStatus {
  key: 'byok.saved' | 'byok.saveFailed' | 'byok.formRequired'
  values?: Record<string, string | number>
}

interface ApplyResult {
  models_written?: number
}

export interface ByokChannels {
  channels: PageByokChannel[]
  loading: boolean
  /** The stored list could not be read; saving would store the edited list over channels never seen. */
  loadFailed: boolean
  saving: boolean
  status: ByokStatus | null
  setStatus: (status: ByokStatus | null) => void
  /** Replaces the edited list; nothing is stored until `save`. */
  edit: (next: PageByokChannel[]) => void
  save: () => Promise<void>
}

export function useByokChannels(plan: ByokPlan): ByokChannels {
  const [channels, setChannels] = useState<PageByokChannel[]>([])
  const editable = is_editable_plan(plan)
  // Loading from the first frame, so an editable list never flashes its empty line before the answer.
  const [loading, setLoading] = useState(editable)
  const [loadFailed, setLoadFailed] = useState(false)
  const [saving, setSaving] = useState(false)
  const [status, setStatus] = useState<ByokStatus | null>(null)
  const alive = useRef(true)

  useEffect(() => {
    alive.current = true
    return () => {
      alive.current = false
    }
  }, [])

  useEffect(() => {
    if (!editable) {
      setChannels([])
      setLoading(false)
      setLoadFailed(false)
      return
    }
    // A list that answers after the plan changed again, or after the editor went away, is dropped.
    let current = true
    setLoading(true)
    setLoadFailed(false)
    invoke('list_byok_channels', { plan }).then(
      (stored) => {
        if (current) setChannels(channels_from_wire(stored, plan))
      },
      () => {
        if (!current) return
        setChannels([])
        setLoadFailed(true)
      },
    ).finally(() => {
      if (current) setLoading(false)
    })
    return () => {
      current = false
    }
  }, [plan, editable])

  const save = useCallback(async () => {
    if (!is_editable_plan(plan)) return
    setSaving(true)
    setStatus(null)
    try {
      const normalized = normalize_byok_channels(channels, plan)
      const stored = await invoke('save_byok_channels', { channels: normalized.map(byok_to_wire), plan })
      const applied = await invoke<ApplyResult | null>('apply_byok_channels', { channels: stored, plan })
      if (!alive.current) return
      setChannels(channels_from_wire(stored, plan))
      setStatus({ key: 'byok.saved', values: { models: applied?.models_written ?? 0 } })
    } catch (error) {
      if (alive.current) setStatus({ key: 'byok.saveFailed', values: { msg: error_text(error) } })
    } finally {
      if (alive.current) setSaving(false)
    }
  }, [channels, plan])

  const edit = useCallback((next: PageByokChannel[]) => setChannels(next), [])

  return { channels, loading, loadFailed, saving, status, setStatus, edit, save }
}
