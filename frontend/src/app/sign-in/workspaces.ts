// The workspace list as sign-in and the switcher read it.
import type { WorkspaceItem, WorkspaceList } from '@/app/dashboard/profile-mapping'

export type { WorkspaceItem, WorkspaceList }

/** The list with later duplicates of an id removed, order kept. */
export function distinct_workspaces(list: WorkspaceList | null | undefined): WorkspaceItem[] {
  const seen = new Set<string>()
  const items = Array.isArray(list?.workspaces) ? list.workspaces : []
  return items.filter((w) => {
    if (w === null || typeof w !== 'object' || seen.has(w.id)) return false
    seen.add(w.id)
    return true
  })
}

/** The first of the last, the active, the first active and the first workspace that is one of the list. */
export function preferred_workspace_id(list: WorkspaceList | null | undefined): string | null {
  const items = distinct_workspaces(list)
  const known = (id: unknown): id is string => typeof id === 'string' && id !== '' && items.some((w) => w.id === id)
  const candidates = [list?.last_workspace_id, list?.active_workspace_id, items.find((w) => w.is_active)?.id, items[0]?.id]
  return candidates.find(known) ?? null
}
