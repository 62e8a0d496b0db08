// Moving the signed-in user to another workspace: store the choice, rewrite Codex's configuration for it,
// and put the old choice back when that fails.
import type { WorkspaceItem, WorkspaceList } from '@/app/sign-in/workspaces'
import { distinct_workspaces } from '@/app/sign-in/workspaces'
import { type Message, message, translate_message } from '@/i18n'
import { NativeError } from '@/lib/native'
import { invoke } from '@/lib/native'
import { admin_base_url } from '@/lib/settings'

/** A failure as one line: an error's message, a text itself, an object's code, message and error. */
export function failure_line(value: unknown): string {
  if (value instanceof NativeError && value.value !== value.message) return failure_line(value.value)
  if (value instanceof Error) return value.message
  if (typeof value === 'string') return value
  if (value !== null && typeof value === 'object') {
    const o = value as Record<string, unknown>
    const parts = [o.code, o.message, o.error].filter((p): p is string => typeof p === 'string' && p !== '')
    if (parts.length > 0) return parts.join(': ')
  }
  try {
    return JSON.stringify(value) ?? String(value)
  } catch {
    return String(value)
  }
}

export function switch_failure(value: unknown): Message {
  const text = failure_line(value)
  if (/(^|[^A-Za-z0-9_])CHATGPT_MODE([^A-Za-z0-9_]|$)/i.test(text)) return message('shell.footer.switchWorkspaceChatgptMode')
  return message('shell.footer.switchWorkspaceFailed', { msg: text })
}

export function switch_failure_text(value: unknown): string {
  return translate_message(switch_failure(value))
}

/** The switcher's current workspace id, which need not be one of the list when it comes from the list's own field. */
export function current_workspace_id(list: WorkspaceList | null, dashboardId: string | null, storedId: string | null): string | null {
  const items = distinct_workspaces(list)
  for (const id of [dashboardId, storedId]) if (id && items.some((w) => w.id === id)) return id
  if (typeof list?.active_workspace_id === 'string' && list.active_workspace_id !== '') return list.active_workspace_id
  return items.find((w) => w.is_active)?.id ?? null
}

/**
 * Stores `target` as the active workspace and resyncs Codex for it; on a failed resync the previous choice
 * is restored (or removed when there was none). Throws the failure, combined with the restore's when that
 * failed too.
 */
export async function switch_workspace(target: string, previous: string | null): Promise<void> {
  await invoke('keychain_set', { key: 'active_workspace', value: target })
  try {
    await invoke('resync_config_ws', { adminUrl: admin_base_url, workspace: target })
  } catch (resync_failure) {
    try {
      if (previous) await invoke('keychain_set', { key: 'active_workspace', value: previous })
      else await invoke('keychain_delete', { key: 'active_workspace' })
    } catch (restore_failure) {
      throw new Error(`${failure_line(resync_failure)}; workspace rollback failed: ${failure_line(restore_failure)}`)
    }
    throw resync_failure
  }
}

export function marked_active(list: WorkspaceList, target: string): WorkspaceList {
  return {
    ...list,
    active_workspace_id: target,
    workspaces: list.workspaces.map((w: WorkspaceItem) => ({ ...w, is_active: w.id === target })),
  }
}
