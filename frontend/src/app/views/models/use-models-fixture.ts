// The models-interaction fixture mode: once the view is open it clicks the first two test buttons itself,
// checks that both rows show their spinner and that the account menu still opens, and records each step.
import { useCallback, useEffect, useRef } from 'react'
import { invoke } from '@/lib/native'
import { elapsed_ms, type FixtureEntry, type FixtureRecord, note_result, start_record } from './fixture-record'

const POLL_MS = 100
const POLL_LIMIT_MS = 30_000
const SETTLE_MS = 100

function enabled_test_button(row: Element): HTMLButtonElement | null {
  for (const button of row.querySelectorAll<HTMLButtonElement>('button[data-testid^="probe-test-"]')) {
    if (!button.disabled) return button
  }
  return null
}

/** Gives the handler the view calls for every result that arrived. */
export function useModelsFixture(): (model: string) => void {
  const record = useRef<FixtureRecord | null>(null)
  const send = useRef<(entry: FixtureEntry) => void>(() => {})

  useEffect(() => {
    let gone = false
    const timers = new Set<ReturnType<typeof setTimeout>>()
    const later = (ms: number, run: () => void) => {
      const id = setTimeout(() => {
        timers.delete(id)
        if (!gone) run()
      }, ms)
      timers.add(id)
    }
    let poll: ReturnType<typeof setInterval> | null = null
    const stop_poll = () => {
      if (poll !== null) clearInterval(poll)
      poll = null
    }

    send.current = ({ event, model, detail }) => {
      const current = record.current
      if (!current) return
      invoke('models_interaction_record', { event, model, elapsedMs: elapsed_ms(current, Date.now()), detail }).catch(() => {})
    }
    const note = (event: string, model: string | null = null, detail: string | null = null) => send.current({ event, model, detail })

    const probe_account_menu = () => {
      const footer = document.querySelector<HTMLElement>('[data-testid="account-footer"]')
      if (!footer) {
        note('interaction-probe-failed', null, 'account-footer-missing')
        return
      }
      footer.click()
      later(SETTLE_MS, () => {
        if (document.querySelector('[data-testid="account-menu"]')) note('interaction-probe', null, 'account-menu-opened')
        else note('interaction-probe-failed', null, 'account-menu-missing')
        footer.click()
      })
    }

    const start_actions = (ids: string[], buttons: HTMLButtonElement[]) => {
      record.current!.actionModels = ids
      note('models-actions-started', null, `count=${ids.length}`)
      for (const id of ids) note('model-action-started', id)
      for (const button of buttons) button.click()
      later(SETTLE_MS, () => {
        const spinning = ids.filter((id) =>
          document.querySelector(`[data-model-name="${CSS.escape(id)}"] [data-testid="probe-testing"]`),
        ).length
        note(spinning === ids.length ? 'loading-visible' : 'loading-missing', null, `count=${spinning}`)
        probe_account_menu()
      })
    }

    const look_for_controls = (began: number) => {
      const rows = [...document.querySelectorAll('[data-model-name]')].slice(0, 2)
      const buttons = rows.map(enabled_test_button)
      if (rows.length === 2 && buttons.every((b) => b !== null)) {
        stop_poll()
        start_actions(
          rows.map((row) => row.getAttribute('data-model-name') ?? ''),
          buttons as HTMLButtonElement[],
        )
        return
      }
      if (Date.now() - began >= POLL_LIMIT_MS) {
        stop_poll()
        note('loading-missing', null, 'models-controls-timeout')
      }
    }

    invoke<unknown>('models_interaction_fixture_mode')
      .catch(() => null)
      .then((mode) => {
        if (gone || typeof mode !== 'string' || mode === '') return
        record.current = start_record(Date.now())
        note('models-page-ready')
        const began = Date.now()
        poll = setInterval(() => look_for_controls(began), POLL_MS)
      })

    return () => {
      gone = true
      stop_poll()
      for (const id of timers) clearTimeout(id)
      send.current = () => {}
      record.current = null
    }
  }, [])

  return useCallback((model: string) => {
    if (record.current) for (const entry of note_result(record.current, model)) send.current(entry)
  }, [])
}
