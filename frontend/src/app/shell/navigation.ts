// The sidebar's groups and items, and which of them a user sees.
import {
  Boxes,
  Brain,
  Gauge,
  History,
  LayoutDashboard,
  type LucideIcon,
  Mic,
  Plug,
  Scroll,
  Server,
  SlidersHorizontal,
  Smartphone,
  Sparkles,
  UsersRound,
} from '@/components/icons'

export type ViewKey =
  | 'overview'
  | 'models'
  | 'memory'
  | 'voice'
  | 'remote'
  | 'history'
  | 'skills'
  | 'market'
  | 'mcp'
  | 'software'
  | 'activity'
  | 'usage'
  | 'preference'
  | 'team'

export interface NavItem {
  key: ViewKey
  label: string
  icon: LucideIcon
  testId?: string
}

export interface NavGroup {
  label: string
  items: NavItem[]
}

export const navigation: readonly NavGroup[] = [
  {
    label: 'shell.nav.groupMyCodex',
    items: [
      { key: 'overview', label: 'shell.nav.overview', icon: LayoutDashboard },
      { key: 'models', label: 'shell.nav.models', icon: Boxes, testId: 'nav-models' },
      { key: 'memory', label: 'shell.nav.memory', icon: Brain },
      { key: 'voice', label: 'shell.nav.voice', icon: Mic },
      { key: 'remote', label: 'shell.nav.remote', icon: Smartphone },
      { key: 'history', label: 'shell.nav.history', icon: History },
    ],
  },
  {
    label: 'shell.nav.groupSoftware',
    items: [
      { key: 'skills', label: 'shell.nav.skills', icon: Sparkles },
      { key: 'market', label: 'shell.nav.market', icon: Plug },
      { key: 'mcp', label: 'shell.nav.mcp', icon: Server },
      { key: 'software', label: 'shell.nav.software', icon: SlidersHorizontal },
    ],
  },
  {
    label: 'shell.nav.groupAudit',
    items: [
      { key: 'activity', label: 'shell.nav.activity', icon: Scroll },
      { key: 'usage', label: 'shell.nav.usage', icon: Gauge },
      { key: 'team', label: 'shell.nav.team', icon: UsersRound },
    ],
  },
]

export function is_team_admin(role: string | null): boolean {
  const lower = (role ?? '').toLowerCase()
  return lower === 'admin' || lower === 'owner'
}

/** The groups as this user sees them: remote only on macOS, team only for admins and owners. */
export function visible_navigation(options: { remote: boolean; role: string | null }): NavGroup[] {
  return navigation.map((group) => ({
    ...group,
    items: group.items.filter(
      (item) => (item.key !== 'remote' || options.remote) && (item.key !== 'team' || is_team_admin(options.role)),
    ),
  }))
}
