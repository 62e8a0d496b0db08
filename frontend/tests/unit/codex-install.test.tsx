import { act, fireEvent, screen } from '@testing-library/react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { InstallDialog } from '@/app/codex-install/install-dialog'
import { INSTALL_SILENCE_MS, useCodexInstall } from '@/app/codex-install/use-codex-install'
import { i18n } from '@/i18n'
import type { CommandTable } from '../fake-native'
import { renderPage } from '../support/render-page'

function InstallPage() {
  const codex = useCodexInstall('user-1', () => {})
  return <InstallDialog progress={codex.progress} preflight={codex.preflight} onInstall={() => void codex.install()} onDismiss={() => {}} />
}

const not_installed: CommandTable = {
  codex_status: { result: { installed: false, version: null, running: false, auto_update: false } },
  codex_onboarding_fixture_mode: { result: null },
}

describe('Codex install run', () => {
  it('shows an unreachable download in the language chosen afterwards', async () => {
    renderPage(<InstallPage />, { native: { ...not_installed, codex_download_preflight: { result: { reachable: false, timed_out: true } } }, language: 'en' })
    await act(async () => fireEvent.click(screen.getByTestId('codex-onboarding-mac-install')))
    expect((await screen.findByTestId('codex-onboarding-error')).textContent).toBe(i18n.getFixedT('en')('software.codexOnboarding.preflightTimeout'))
    await act(async () => {
      await i18n.changeLanguage('zh')
    })
    expect(screen.getByTestId('codex-onboarding-error').textContent).toBe(i18n.getFixedT('zh')('software.codexOnboarding.preflightTimeout'))
  })

  describe('a native side that never reports a final stage', () => {
    afterEach(() => {
      vi.useRealTimers()
    })

    it('ends the run after minutes of silence, with the failure and the manual path, and lets a new run start', async () => {
      vi.useFakeTimers()
      const { native } = renderPage(<InstallPage />, {
        native: { ...not_installed, codex_download_preflight: { result: { reachable: true } }, install_codex: { result: null } },
        language: 'en',
      })
      const button = () => screen.getByTestId('codex-onboarding-mac-install') as HTMLButtonElement
      const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms))
      // The fake answers each command on a later turn; a run passes several of them.
      const settle = async () => {
        for (let i = 0; i < 10; i++) await advance(1)
      }
      await settle()
      fireEvent.click(button())
      await settle()
      expect(native.callsOf('install_codex')).toHaveLength(1)
      // Each report of progress restarts the wait.
      await advance(INSTALL_SILENCE_MS - 1_000)
      act(() => native.emit('codex-install-progress', { stage: 'opening', downloaded: 10, total: 10, path: '/tmp/x.dmg', error: null }))
      await advance(INSTALL_SILENCE_MS - 1_000)
      expect(button().disabled).toBe(true)
      expect(screen.queryByTestId('codex-onboarding-error')).toBeNull()
      await advance(2_000)
      expect(screen.getByTestId('codex-onboarding-error').textContent).toBe(i18n.getFixedT('en')('software.codexOnboarding.failed'))
      expect(screen.getByTestId('codex-onboarding-manual-install')).toBeTruthy()
      expect(button().disabled).toBe(false)
      fireEvent.click(button())
      await settle()
      expect(native.callsOf('install_codex')).toHaveLength(2)
    })
  })
})
