import { act, fireEvent, screen } from '@testing-library/react'
import { describe, expect, it } from 'vitest'
import { InstallDialog } from '@/app/codex-install/install-dialog'
import { useCodexInstall } from '@/app/codex-install/use-codex-install'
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
})
