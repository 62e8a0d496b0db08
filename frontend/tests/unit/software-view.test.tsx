import { act, fireEvent, screen, waitFor } from '@testing-library/react'
import { describe, expect, it } from 'vitest'
import { DashboardContext } from '@/app/dashboard/contexts'
import { type DashboardData, initial_dashboard } from '@/app/dashboard/dashboard-data'
import { SoftwareView } from '@/app/views/software/software-view'
import type { CommandTable } from '../fake-native'
import { renderPage } from '../support/render-page'

const noop = () => {}

function deferred<T>() {
  let resolve!: (value: T) => void
  const promise = new Promise<T>((res) => {
    resolve = res
  })
  return { promise, resolve }
}

describe('Software settings operations', () => {
  it('runs the defaults once when Apply is pressed twice while Codex is being asked about', async () => {
    const running = deferred<boolean>()
    const { native } = renderPage(<SoftwareView onNavigate={noop} onLogout={noop} onInstallCodex={noop} onCheckUpdate={noop} />, {
      native: {
        codex_running: () => running.promise,
        apply_codex_recommended_defaults: { result: 'applied' },
      },
    })
    const apply = screen.getByTestId('shell-recommended-defaults')
    await act(async () => {
      fireEvent.click(apply)
      fireEvent.click(apply)
    })
    await act(async () => running.resolve(false))
    await screen.findByText('applied')
    expect(native.callsOf('codex_running')).toHaveLength(1)
    expect(native.callsOf('apply_codex_recommended_defaults')).toHaveLength(1)
  })


  it('runs nothing when the confirmation is cancelled while Codex is being asked about', async () => {
    const running = deferred<boolean>()
    const { native } = renderPage(<SoftwareView onNavigate={noop} onLogout={noop} onInstallCodex={noop} onCheckUpdate={noop} />, {
      native: { codex_running: () => running.promise, cleanup_codex_managed: { result: 'cleaned' } },
    })
    await act(async () => fireEvent.click(screen.getByTestId('shell-cleanup')))
    await act(async () => {
      fireEvent.click(screen.getByTestId('codex-op-confirm-yes'))
      fireEvent.click(screen.getByTestId('codex-op-confirm-cancel'))
    })
    expect(screen.queryByTestId('codex-op-confirm')).toBeNull()
    await act(async () => running.resolve(false))
    expect(native.callsOf('cleanup_codex_managed')).toHaveLength(0)
    expect(screen.queryByTestId('codex-op-confirm')).toBeNull()
  })
})

describe('Software settings fields and login mode', () => {
  it('re-applies the managed configuration after switching back even when the view was left meanwhile', async () => {
    const switched = deferred<null>()
    const { native, unmount } = renderPage(<SoftwareView onNavigate={noop} onLogout={noop} onInstallCodex={noop} onCheckUpdate={noop} />, {
      native: { get_chatgpt_login: { result: true }, set_chatgpt_login: () => switched.promise, apply_codex_config: { result: null } },
    })
    await act(async () => {})
    await act(async () => fireEvent.click(await screen.findByTestId('shell-chatgpt-toggle')))
    unmount()
    await act(async () => switched.resolve(null))
    expect(native.callsOf('set_chatgpt_login')[0].args).toEqual({ enabled: false })
    expect(native.callsOf('apply_codex_config')).toHaveLength(1)
  })

  it('saves a typed work folder after the folder could not be read', async () => {
    const { native } = renderPage(<SoftwareView onNavigate={noop} onLogout={noop} onInstallCodex={noop} onCheckUpdate={noop} />, {
      native: { get_codex_workdir: { error: 'unreadable' }, set_codex_workdir: { result: 'Codex 工作目录 → /w' } },
    })
    await act(async () => {})
    fireEvent.change(screen.getByTestId('shell-workdir'), { target: { value: ' /w ' } })
    await act(async () => fireEvent.click(screen.getByTestId('shell-workdir-save')))
    expect(native.callsOf('set_codex_workdir').map((c) => c.args)).toEqual([{ path: '/w' }])
    expect((await screen.findByTestId('shell-workdir-msg')).textContent).toBe('Codex 工作目录 → /w')
  })
})

describe('Software settings Codex row and checks', () => {
  const base = initial_dashboard([])
  const installed = (version: string) => ({
    ...base,
    codex: { installed: true, version, running: false, autoUpdate: false },
    software: [{ ...base.software[0], version, latest: version }],
  })
  const mirror = (installedVersion: string | null, latest: string, update_available: boolean) => ({
    result: { installed: installedVersion, latest, update_available, download_url: null },
  })
  const view = (data: DashboardData, table: CommandTable) =>
    renderPage(
      <DashboardContext.Provider value={data}>
        <SoftwareView onNavigate={noop} onLogout={noop} onInstallCodex={noop} onCheckUpdate={noop} />
      </DashboardContext.Provider>,
      { native: table, language: 'en' },
    )

  it.each<[string, DashboardData, CommandTable['x'], string]>([
    ['not installed', base, mirror(null, '26.2.0', false), 'OpenAI CodexChatGPT appCodex not installed'],
    ['installed, mirror not answering', installed('26.1.0'), { error: 'offline' }, 'OpenAI CodexChatGPT appv26.1.0'],
    ['installed, newer on the mirror', installed('26.1.0'), mirror('26.1.0', '26.2.0', true), 'OpenAI CodexChatGPT appv26.1.0→ v26.2.0 available'],
    ['installed and current', installed('26.2.0'), mirror('26.2.0', '26.2.0', false), 'OpenAI CodexChatGPT appv26.2.0Latest'],
  ])('the row of Codex %s', async (_, data, check, text) => {
    view(data, { codex_mirror_update_check: check })
    await act(async () => {})
    expect(screen.getByTestId('codex-software-row').textContent).toBe(text)
  })

  it('answers each press of Check for updates with one line', async () => {
    const { native } = view(installed('26.1.0'), { codex_mirror_update_check: mirror('26.1.0', '26.1.0', false) })
    await act(async () => {})
    expect(screen.queryByTestId('codex-mirror-result')).toBeNull()
    await act(async () => fireEvent.click(screen.getByTestId('shell-codex-mirror-check')))
    expect((await screen.findByTestId('codex-mirror-result')).textContent).toBe('Already up to date')
    native.set('codex_mirror_update_check', { error: 'offline' })
    await act(async () => fireEvent.click(screen.getByTestId('shell-codex-mirror-check')))
    await waitFor(() => expect(screen.getByTestId('codex-mirror-result').textContent).toBe('Version info unavailable'))
  })

  it('says so when a re-detection still finds no Codex', async () => {
    view(base, { redetect_codex: { result: { installed: false, version: null, running: false, auto_update: false } } })
    await act(async () => fireEvent.click(screen.getByTestId('shell-codex-redetect')))
    expect((await screen.findByTestId('shell-codex-redetect-result')).textContent).toBe('Codex not installed')
  })
})
