import { act, fireEvent, screen, within } from '@testing-library/react'
import { describe, expect, it } from 'vitest'
import { AccountMenu } from '@/app/account/account-menu'
import { DashboardContext } from '@/app/dashboard/contexts'
import { initial_dashboard } from '@/app/dashboard/dashboard-data'
import { i18n, type Message, message } from '@/i18n'
import type { CommandTable } from '../fake-native'
import { renderPage } from '../support/render-page'

const workspaces = {
  reply: 'list-workspaces-result',
  data: {
    workspaces: [
      { id: 'ws-1', name: 'One', type: 'team', role: '', is_active: true },
      { id: 'ws-2', name: 'Two', type: 'team', role: '', is_active: false },
      { id: 'ws-3', name: 'Three', type: 'team', role: '', is_active: false },
    ],
  },
}

function deferred() {
  let resolve!: (value: unknown) => void
  let reject!: (value: unknown) => void
  const promise = new Promise((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

function renderMenu(table: CommandTable, onResync: () => Promise<Message> = () => Promise.resolve({ key: 'loggedIn.defaultWorkspace' })) {
  const data = { ...initial_dashboard(), workspace: { ...initial_dashboard().workspace, id: 'ws-1' } }
  return renderPage(
    <DashboardContext.Provider value={data}>
      <AccountMenu name="ann" email="ann@example.org" showEmail tier="" onNavigate={() => {}} onLogout={() => {}} onResync={onResync} />
    </DashboardContext.Provider>,
    { native: table, language: 'en' },
  )
}

const toggle_menu = () => act(async () => fireEvent.click(screen.getByTestId('account-footer')))

async function open_switcher() {
  await toggle_menu()
  const switcher = await screen.findByTestId('workspace-switcher')
  await act(async () => fireEvent.click(within(switcher).getByText('Switch workspace')))
  return switcher
}

describe('workspace switcher in the account menu', () => {
  it('keeps a running switch across closing and reopening the menu', async () => {
    const resync = deferred()
    const { native } = renderMenu({
      list_workspaces: workspaces,
      keychain_get: { result: 'ws-1' },
      keychain_set: { result: null },
      resync_config_ws: () => resync.promise,
    })
    await open_switcher()
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Two' })))
    await act(async () => fireEvent.click(screen.getByTestId('switch-workspace-confirm')))
    expect(native.callsOf('resync_config_ws')).toHaveLength(1)

    await toggle_menu()
    expect(screen.queryByTestId('account-menu')).toBeNull()
    await open_switcher()
    const rows = ['One', 'Two', 'Three'].map((name) => screen.getByRole('button', { name }))
    for (const row of rows) expect((row as HTMLButtonElement).disabled).toBe(true)
    await act(async () => fireEvent.click(rows[2]))
    expect(screen.queryByTestId('switch-workspace-confirm')).toBeNull()

    await act(async () => resync.reject('gateway down'))
    expect((await screen.findByRole('alert')).textContent).toBe('Switch workspace failed: gateway down')
    expect(native.callsOf('resync_config_ws')).toHaveLength(1)
    expect(native.callsOf('keychain_set').map((c) => c.args.value)).toEqual(['ws-2', 'ws-1'])
  })

  it('shows a switch failure in the language chosen afterwards', async () => {
    renderMenu({
      list_workspaces: workspaces,
      keychain_get: { result: 'ws-1' },
      keychain_set: { result: null },
      resync_config_ws: { error: 'gateway down' },
    })
    await open_switcher()
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Two' })))
    await act(async () => fireEvent.click(screen.getByTestId('switch-workspace-confirm')))
    await screen.findByText('Switch workspace failed: gateway down')
    await act(async () => {
      await i18n.changeLanguage('zh')
    })
    expect(screen.getByRole('alert').textContent).toBe('切换工作区失败：gateway down')
  })

  it.each<[string, () => Promise<Message>, string, string]>([
    ['a failure', () => Promise.reject(new Error('CHATGPT_MODE')), 'Resync failed: CHATGPT_MODE', '重新同步失败：CHATGPT_MODE'],
    [
      'a success on the default workspace',
      () => Promise.resolve(message('loggedIn.resyncDone', { workspace: message('loggedIn.defaultWorkspace'), base: 'https://gw', models: 2 })),
      'Config updated (workspace Default workspace, gateway https://gw, 2 models). Sending should work now.',
      '配置已更新（工作空间 默认工作区，网关 https://gw，2 个模型）。现在应能正常发送了。',
    ],
  ])('shows the resync outcome after %s in the language chosen afterwards', async (_, onResync, en, zh) => {
    renderMenu({ list_workspaces: workspaces, keychain_get: { result: 'ws-1' } }, onResync)
    await toggle_menu()
    await act(async () => fireEvent.click(screen.getByTestId('resync-config')))
    expect((await screen.findByTestId('resync-status')).textContent).toBe(en)
    await act(async () => {
      await i18n.changeLanguage('zh')
    })
    expect(screen.getByTestId('resync-status').textContent).toBe(zh)
  })

  it('names the resynced workspace where its name is known', async () => {
    renderMenu({ list_workspaces: workspaces, keychain_get: { result: 'ws-1' } }, () =>
      Promise.resolve(message('loggedIn.resyncDone', { workspace: 'ws-3', base: 'https://gw', models: 1 })),
    )
    await toggle_menu()
    await screen.findByTestId('workspace-switcher')
    await act(async () => fireEvent.click(screen.getByTestId('resync-config')))
    expect((await screen.findByTestId('resync-status')).textContent).toBe(
      'Config updated (workspace Three, gateway https://gw, 1 models). Sending should work now.',
    )
  })
})
