// The root's Codex app state and the install run behind the install dialog and the shell's install buttons.
import { useCallback, useEffect, useRef, useState } from 'react'
import { message } from '@/i18n'
import { error_text, invoke } from '@/lib/native'
import type { CodexStatus } from '@/lib/native-types'
import { useNativeEvent } from '@/lib/use-native-event'
import { by_test_id, poll_for, query_fixture_mode, record_fixture_event, test_ids } from './fixture'
import { downloading_progress, failed_progress, type InstallProgress, type PreflightState, read_progress } from './progress'

interface Preflight {
  reachable?: boolean
  timed_out?: boolean
  error?: string | null
}

const FALLBACK_POLL_MS = 50
const FALLBACK_WAIT_MS = 2000
const AUTO_CLICK_POLL_MS = 100
const AUTO_CLICK_WAIT_MS = 30_000
const NEGATIVE_CONTROL_WAIT_MS = 100
/** A run whose native side goes quiet this long without a final stage is given up, so the button works again. */
export const INSTALL_SILENCE_MS = 5 * 60_000

/**
 * `signedIn` is the signed-in marker while signed in, else null: every change of it while signed in
 * reads the Codex status again.
 */
export function useCodexInstall(signedIn: string | null, diag: (line: string) => void) {
  const [status, setStatus] = useState<CodexStatus | null>(null)
  const [progress, setProgress] = useState<InstallProgress | null>(null)
  const [preflight, setPreflight] = useState<PreflightState>('idle')
  const [dismissed, setDismissed] = useState(false)
  const status_now = useRef<CodexStatus | null>(null)
  status_now.current = status
  const in_flight = useRef(false)
  const latest_diag = useRef(diag)
  latest_diag.current = diag

  // One mode query per page life, shared by the install run and both fixture hooks.
  const mode_answer = useRef<Promise<string | null> | null>(null)
  const fixture_mode = useCallback(() => (mode_answer.current ??= query_fixture_mode()), [])

  const replaceStatus = useCallback((next: CodexStatus) => {
    status_now.current = next
    setStatus(next)
  }, [])

  useNativeEvent<CodexStatus>('codex-status', (payload) => {
    if (payload && typeof payload === 'object') replaceStatus(payload)
  })

  const silence = useRef<ReturnType<typeof setTimeout> | null>(null)
  const stop_silence_watch = useCallback(() => {
    if (silence.current !== null) clearTimeout(silence.current)
    silence.current = null
  }, [])
  const watch_silence = useCallback(() => {
    stop_silence_watch()
    silence.current = setTimeout(() => {
      silence.current = null
      if (!in_flight.current) return
      in_flight.current = false
      setProgress(failed_progress(message('software.codexOnboarding.failed')))
      setPreflight('manual')
    }, INSTALL_SILENCE_MS)
  }, [stop_silence_watch])
  useEffect(() => stop_silence_watch, [stop_silence_watch])

  useNativeEvent<unknown>('codex-install-progress', (payload) => {
    const next = read_progress(payload)
    if (!next) return
    setProgress(next)
    if (next.stage === 'complete' || next.stage === 'failed') {
      in_flight.current = false
      stop_silence_watch()
      setPreflight(next.stage === 'failed' ? 'manual' : 'idle')
    } else if (in_flight.current) {
      watch_silence()
    }
  })

  useEffect(() => {
    if (signedIn === null) return
    let gone = false
    invoke<CodexStatus>('codex_status').then(
      (answer) => {
        if (!gone && answer && typeof answer === 'object') replaceStatus(answer)
      },
      (value) => {
        if (!gone) latest_diag.current(`codex onboarding status failed: ${error_text(value)}`)
      },
    )
    return () => {
      gone = true
    }
  }, [signedIn, replaceStatus])

  const install = useCallback(async () => {
    if (status_now.current?.installed === true || in_flight.current) return
    in_flight.current = true
    setDismissed(false)
    setPreflight('checking')
    setProgress(null)

    const mode = await fixture_mode()
    if (mode !== null) {
      const claimed = await invoke<unknown>('codex_onboarding_claim_flow').then(
        (answer) => answer === true,
        () => false,
      )
      if (!claimed) {
        in_flight.current = false
        setPreflight('idle')
        return
      }
    }
    const claimed_at = performance.now()
    const confirm_fallback = () => {
      if (mode === null) return
      void poll_for(() => by_test_id(test_ids.manual), FALLBACK_POLL_MS, FALLBACK_WAIT_MS).then((found) => {
        if (found) record_fixture_event('manual-fallback-presented', performance.now() - claimed_at)
        else latest_diag.current('codex manual install fallback did not render')
      })
    }

    let verdict: Preflight
    try {
      verdict = (await invoke<Preflight>('codex_download_preflight')) ?? {}
    } catch (value) {
      const text = error_text(value)
      verdict = { reachable: false, timed_out: false, error: text }
      latest_diag.current(`codex official installer preflight failed: ${text}`)
    }
    if (verdict.reachable !== true) {
      setPreflight('manual')
      setProgress(
        failed_progress(
          message(verdict.timed_out === true ? 'software.codexOnboarding.preflightTimeout' : 'software.codexOnboarding.preflightUnavailable'),
        ),
      )
      confirm_fallback()
      in_flight.current = false
      return
    }
    setPreflight('idle')
    setProgress(downloading_progress)
    watch_silence()
    try {
      await invoke('install_codex')
    } catch (value) {
      stop_silence_watch()
      setProgress(failed_progress(error_text(value)))
      setPreflight('manual')
      confirm_fallback()
      in_flight.current = false
    }
  }, [fixture_mode, watch_silence, stop_silence_watch])

  // Fixture hooks: each acts once per page life, and only in an onboarding fixture mode.
  const auto_click_started = useRef(false)
  const negative_control_done = useRef(false)
  const installed = status?.installed
  useEffect(() => {
    if (signedIn === null || installed !== false || auto_click_started.current) return
    auto_click_started.current = true
    void fixture_mode().then((mode) => {
      if (mode === null || window.__quarnCodexOnboardingAutoClickStarted) return
      const enabled_button = () => {
        const button = by_test_id(test_ids.install)
        return button instanceof HTMLButtonElement && !button.disabled ? button : null
      }
      void poll_for(enabled_button, AUTO_CLICK_POLL_MS, AUTO_CLICK_WAIT_MS).then((button) => {
        if (!button || window.__quarnCodexOnboardingAutoClickStarted) return
        window.__quarnCodexOnboardingAutoClickStarted = true
        button.click()
      })
    })
  }, [signedIn, installed, fixture_mode])

  useEffect(() => {
    if (signedIn === null || installed !== true || negative_control_done.current) return
    negative_control_done.current = true
    void fixture_mode().then((mode) => {
      if (mode !== 'installed') return
      const started = performance.now()
      setTimeout(() => {
        const event = by_test_id(test_ids.modal) ? 'negative-control-modal-present' : 'negative-control-no-modal'
        record_fixture_event(event, performance.now() - started)
      }, NEGATIVE_CONTROL_WAIT_MS)
    })
  }, [signedIn, installed, fixture_mode])

  return { status, progress, preflight, dismissed, dismiss: () => setDismissed(true), install }
}

export type CodexInstall = ReturnType<typeof useCodexInstall>
