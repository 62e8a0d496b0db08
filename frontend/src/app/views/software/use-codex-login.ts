// Codex's login mode, whether the organisation lets the user choose it, and the handoff notice: read on
// entry and again whenever the managed configuration was applied or resynced.
import { useCallback, useEffect, useRef, useState } from 'react'
import { show_message } from '@/app/message/show-message'
import { translate } from '@/i18n'
import { raise_dom_event } from '@/lib/dom-events'
import { error_text, invoke, request } from '@/lib/native'
import { admin_base_url } from '@/lib/settings'
import { useNativeEvent } from '@/lib/use-native-event'

interface PolicyReply {
  allowed?: unknown
}

export function useCodexLogin() {
  const [chatgpt, setChatgpt] = useState(false)
  const [policyAllows, setPolicyAllows] = useState(true)
  const [handoffVisible, setHandoffVisible] = useState(false)
  const [switching, setSwitching] = useState(false)
  // A dictionary key, so the hint follows a language change.
  const [hint, setHint] = useState('')
  const shown = useRef(true)
  useEffect(() => {
    shown.current = true
    return () => {
      shown.current = false
    }
  }, [])

  const reload = useCallback(() => {
    invoke<boolean>('get_chatgpt_login').then(
      (on) => shown.current && setChatgpt(on === true),
      () => {},
    )
    request<PolicyReply | null>('chatgpt_policy', { adminUrl: admin_base_url }).then(
      (reply) => shown.current && setPolicyAllows(reply?.allowed !== false),
      () => {},
    )
    invoke<boolean>('handoff_visible', { adminUrl: admin_base_url }).then(
      (visible) => shown.current && setHandoffVisible(visible === true),
      () => {},
    )
  }, [])

  useEffect(() => reload(), [reload])
  useNativeEvent('config-applied', reload)
  useNativeEvent('resync-config-result', reload)

  const toggle = async () => {
    const next = !chatgpt
    setSwitching(true)
    setHint('')
    try {
      await invoke('set_chatgpt_login', { enabled: next })
      // Codex's configuration follows the switch even when the user left the view meanwhile.
      if (next) raise_dom_event('quarn:codex-given-back')
      else invoke('apply_codex_config', { adminUrl: admin_base_url }).catch(() => {})
      if (!shown.current) return
      setChatgpt(next)
      if (next) setHint('loginMode.restartHint')
    } catch (failure) {
      void show_message(translate('loginMode.toggleFailed', { msg: error_text(failure) }))
    } finally {
      if (shown.current) setSwitching(false)
    }
  }

  return { chatgpt, policyAllows, handoffVisible, switching, hint, toggle }
}
