import { describe, expect, it } from 'vitest'
import { current_workspace_id, switch_failure_text, switch_workspace } from '@/app/account/switch-workspace'
import { i18n } from '@/i18n'
import { type CommandTable, install_fake_native } from '../fake-native'

describe('switch_workspace', () => {
  it.each<{ name: string; previous: string | null; table: CommandTable; failure: string; writes: string[] }>([
    {
      name: 'a failed resync restores the previous choice',
      previous: 'ws-old',
      table: { keychain_set: { result: null }, resync_config_ws: { error: 'gateway down' } },
      failure: 'gateway down',
      writes: ['keychain_set:ws-new', 'resync_config_ws:ws-new', 'keychain_set:ws-old'],
    },
    {
      name: 'without a previous choice the stored one is deleted',
      previous: null,
      table: { keychain_set: { result: null }, keychain_delete: { result: null }, resync_config_ws: { error: 'gateway down' } },
      failure: 'gateway down',
      writes: ['keychain_set:ws-new', 'resync_config_ws:ws-new', 'keychain_delete:active_workspace'],
    },
    {
      name: 'a failed rollback is named after the resync failure',
      previous: 'ws-old',
      table: {
        keychain_set: (args: Record<string, unknown>) => {
          if (args.value === 'ws-old') throw { message: 'keyring locked' }
          return null
        },
        resync_config_ws: { error: 'gateway down' },
      },
      failure: 'gateway down; workspace rollback failed: keyring locked',
      writes: ['keychain_set:ws-new', 'resync_config_ws:ws-new', 'keychain_set:ws-old'],
    },
    {
      name: 'a refused first write restores nothing',
      previous: 'ws-old',
      table: { keychain_set: { error: { message: 'keyring locked' } } },
      failure: 'keyring locked',
      writes: ['keychain_set:ws-new'],
    },
  ])('$name', async ({ previous, table, failure, writes }) => {
    const native = install_fake_native(window, table)
    await expect(switch_workspace('ws-new', previous)).rejects.toThrow(failure)
    expect(native.calls.map((c) => `${c.cmd}:${c.args.value ?? c.args.workspace ?? c.args.key}`)).toEqual(writes)
  })

  it('stores the choice before the resync for it', async () => {
    const native = install_fake_native(window, { keychain_set: { result: null }, resync_config_ws: { result: null } })
    await switch_workspace('ws-new', 'ws-old')
    expect(native.calls).toEqual([
      { cmd: 'keychain_set', args: { key: 'active_workspace', value: 'ws-new' } },
      { cmd: 'resync_config_ws', args: { adminUrl: 'https://admin.quarn.example', workspace: 'ws-new' } },
    ])
  })
})

describe('switch failure text', () => {
  it.each([
    ['CHATGPT_MODE', true],
    ['resync refused: chatgpt_mode', true],
    [{ code: 'CHATGPT_MODE', message: 'personal login' }, true],
    ['NOT_CHATGPT_MODE_X', false],
    [{ code: 'E1', message: 'boom', error: 'deeper' }, false],
  ])('%j is the ChatGPT-mode text: %s', async (failure, chatgpt) => {
    await i18n.changeLanguage('en')
    const text = switch_failure_text(failure)
    if (chatgpt) expect(text).toBe(i18n.t('shell.footer.switchWorkspaceChatgptMode'))
    else expect(text).toBe(i18n.t('shell.footer.switchWorkspaceFailed', { msg: typeof failure === 'string' ? failure : 'E1: boom: deeper' }))
  })
})

describe('current workspace of the switcher', () => {
  const list = {
    workspaces: [
      { id: 'a', name: 'A', type: 'team', role: '', is_active: false },
      { id: 'b', name: 'B', type: 'team', role: '', is_active: true },
    ],
    active_workspace_id: 'elsewhere',
  }
  it.each([
    ['the dashboard workspace when listed', 'a', 'b', 'a'],
    ['the stored one when the dashboard workspace is not listed', 'x', 'b', 'b'],
    ['the list active id, even when it is not among the workspaces', 'x', null, 'elsewhere'],
  ])('%s', (_, dashboard, stored, expected) => {
    expect(current_workspace_id(list, dashboard, stored)).toBe(expected)
  })

  it('then the first active workspace', () => {
    expect(current_workspace_id({ ...list, active_workspace_id: null }, null, null)).toBe('b')
  })
})
