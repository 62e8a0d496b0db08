// The views map. Views that are not built yet show their header and the empty state.
import type { ReactNode } from 'react'
import { useTranslation } from 'react-i18next'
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
  Settings,
  SlidersHorizontal,
  Smartphone,
  Sparkles,
  UsersRound,
} from '@/components/icons'
import { OverviewView } from '@/app/views/overview/overview-view'
import { EmptyState } from '@/components/ui/empty-state'
import { ViewHeader } from '@/components/ui/view-header'
import type { ViewKey } from './navigation'
import type { ViewProps } from './view-props'
import { view_chunk } from './view-chunks'

// Overview is the shell's first view and ships with it; the others come from chunks of their own.
const ActivityView = view_chunk(() => import('@/app/views/activity/activity-view'), (m) => m.ActivityView)
const HistoryView = view_chunk(() => import('@/app/views/history/history-view'), (m) => m.HistoryView)
const MemoryView = view_chunk(() => import('@/app/views/memory/memory-view'), (m) => m.MemoryView)
const ModelsView = view_chunk(() => import('@/app/views/models/models-view'), (m) => m.ModelsView)
const UsageView = view_chunk(() => import('@/app/views/usage/usage-view'), (m) => m.UsageView)
const PreferenceView = view_chunk(() => import('@/app/views/preference/preference-view'), (m) => m.PreferenceView)
const SoftwareView = view_chunk(() => import('@/app/views/software/software-view'), (m) => m.SoftwareView)
const RemoteView = view_chunk(() => import('@/app/views/remote/remote-view'), (m) => m.RemoteView)
const VoiceView = view_chunk(() => import('@/app/views/voice/voice-view'), (m) => m.VoiceView)
const MarketView = view_chunk(() => import('@/app/views/market/market-view'), (m) => m.MarketView)
const McpView = view_chunk(() => import('@/app/views/mcp/mcp-view'), (m) => m.McpView)
const SkillsView = view_chunk(() => import('@/app/views/skills/skills-view'), (m) => m.SkillsView)
const TeamView = view_chunk(() => import('@/app/views/team/team-view'), (m) => m.TeamView)

interface PendingView {
  icon: LucideIcon
  title: string
  empty: string
}

const pending_views: Record<ViewKey, PendingView> = {
  overview: { icon: LayoutDashboard, title: 'overview.title', empty: 'overview.title' },
  models: { icon: Boxes, title: 'models.title', empty: 'models.emptyLabel' },
  memory: { icon: Brain, title: 'memoryPage.title', empty: 'memoryPage.empty' },
  voice: { icon: Mic, title: 'voicePage.title', empty: 'voicePage.title' },
  remote: { icon: Smartphone, title: 'remotePage.title', empty: 'remotePage.title' },
  history: { icon: History, title: 'history.title', empty: 'history.empty' },
  skills: { icon: Sparkles, title: 'skills.title', empty: 'skills.emptyLabel' },
  market: { icon: Plug, title: 'shell.nav.market', empty: 'shell.nav.market' },
  mcp: { icon: Server, title: 'mcp.title', empty: 'mcp.empty' },
  software: { icon: SlidersHorizontal, title: 'software.title', empty: 'software.title' },
  activity: { icon: Scroll, title: 'activity.title', empty: 'activity.empty' },
  usage: { icon: Gauge, title: 'usage.title', empty: 'usage.emptyLabel' },
  preference: { icon: Settings, title: 'preference.title', empty: 'preference.title' },
  team: { icon: UsersRound, title: 'team.title', empty: 'team.title' },
}

function PendingViewBody({ view, children }: { view: PendingView; children?: ReactNode }) {
  const { t } = useTranslation()
  const Icon = view.icon
  return (
    <div className="flex h-full flex-col">
      <ViewHeader icon={<Icon className="size-4" aria-hidden />} title={t(view.title)} />
      {children}
      <EmptyState icon={<Icon className="size-8" aria-hidden />} label={t(view.empty)} />
    </div>
  )
}

export function CurrentView({ view, ...props }: { view: ViewKey } & ViewProps): ReactNode {
  if (view === 'voice') return <VoiceView key={view} />
  if (view === 'remote') return <RemoteView key={view} onNavigate={props.onNavigate} />
  if (view === 'history') return <HistoryView key={view} />
  if (view === 'activity') return <ActivityView key={view} />
  if (view === 'overview') return <OverviewView key={view} {...props} />
  if (view === 'models') return <ModelsView key={view} />
  if (view === 'memory') return <MemoryView key={view} />
  if (view === 'usage') return <UsageView key={view} />
  if (view === 'software') return <SoftwareView key={view} {...props} />
  if (view === 'preference') return <PreferenceView key={view} {...props} />
  if (view === 'skills') return <SkillsView />
  if (view === 'market') return <MarketView />
  if (view === 'mcp') return <McpView />
  if (view === 'team') return <TeamView />
  return <PendingViewBody key={view} view={pending_views[view]} />
}
