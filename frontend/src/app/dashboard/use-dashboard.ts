// Loads the dashboard record while the signed-in shell shows and keeps it fresh: a load at mount, the
// account refresh and the background resync on focus, visibility and a timer, and the native event feeds.
import { useEffect, useMemo, useRef, useState } from 'react'
import { current_language } from '@/i18n'
import { on_dom_event, raise_dom_event } from '@/lib/dom-events'
import { invoke, listen, request } from '@/lib/native'
import type { CodexStatus } from '@/lib/native-types'
import { throttled_refresher } from '@/lib/refresher'
import { admin_base_url } from '@/lib/settings'
import type { ActivityRefresh } from './contexts'
import { type DashboardData, initial_dashboard, NATIVE_BASE_URL, write_model_cache } from './dashboard-data'
import {
  map_profile,
  parse_profile,
  type Profile,
  profile_models,
  profile_workspace_id,
  role_from_list,
  type WorkspaceList,
} from './profile-mapping'
import { activity_rows, memory_rows, group_plugins } from './rows'

export const ACCOUNT_REFRESH_MS = 15_000
export const BACKGROUND_RESYNC_MS = 60_000
export const DASHBOARD_TICK_MS = 120_000

interface BridgeStatus {
  running?: boolean
  url?: string | null
  pair_code?: string | null
  codex_cdp?: boolean
}

function codex_fields(status: CodexStatus): DashboardData['codex'] {
  return {
    installed: status.installed === true,
    version: status.version ?? '',
    running: status.running === true,
    autoUpdate: status.auto_update === true,
  }
}

const or_fallback = <T>(promise: Promise<unknown>, fallback: T): Promise<T> =>
  promise.then(
    (value) => (value ?? fallback) as T,
    () => fallback,
  )

export function useDashboard(): { data: DashboardData; activity: ActivityRefresh } {
  const [data, setData] = useState<DashboardData>(() => initial_dashboard())
  const [isRefreshing, setRefreshing] = useState(false)
  const [hasError, setHasError] = useState(false)
  const mounted = useRef(false)

  const refresher = useMemo(
    () =>
      throttled_refresher({
        load: () => invoke('activity_log'),
        onStart: () => {
          if (!mounted.current) return
          setRefreshing(true)
          setHasError(false)
        },
        onSuccess: (list) => {
          if (mounted.current) setData((d) => ({ ...d, activity: activity_rows(list, current_language()) }))
        },
        onFailure: () => {
          if (mounted.current) setHasError(true)
        },
        onFinish: () => {
          if (mounted.current) setRefreshing(false)
        },
      }),
    [],
  )

  useEffect(() => {
    mounted.current = true
    let cancelled = false
    const stops: Array<() => void> = []
    let role_timer: ReturnType<typeof setTimeout> | null = null
    const apply = (update: (d: DashboardData) => DashboardData) => {
      if (!cancelled) setData(update)
    }

    const fetch_profile = () => or_fallback<Profile | null>(request('me_profile', { adminUrl: admin_base_url }).then(parse_profile), null)
    const fetch_workspaces = () => or_fallback<WorkspaceList | null>(request('list_workspaces', { adminUrl: admin_base_url }), null)

    const take_profile = (profile: Profile) => {
      const models = profile_models(profile)
      if (models) write_model_cache(models)
    }

    const mount_load = async () => {
      const profile_promise = fetch_profile()
      void refresher.refresh({ force: true })
      const [status, plugins, memories, bridge, relay, mcp] = await Promise.all([
        or_fallback<CodexStatus | null>(invoke('codex_status'), null),
        or_fallback<unknown[]>(invoke('codex_plugins'), []),
        or_fallback<unknown[]>(invoke('codex_memories'), []),
        or_fallback<BridgeStatus | null>(invoke('bridge_status'), null),
        or_fallback<boolean>(invoke('relay_status'), false),
        or_fallback<unknown[]>(invoke('list_mcp_servers'), []),
      ])
      apply((d) => ({
        ...d,
        codex: status ? codex_fields(status) : d.codex,
        enhancements: { ...d.enhancements, mcpServers: Array.isArray(mcp) ? mcp.length : 0 },
        remote: {
          lan: bridge?.running === true,
          cloud: relay === true,
          lanUrl: typeof bridge?.url === 'string' ? bridge.url : d.remote.lanUrl,
          pairCode: typeof bridge?.pair_code === 'string' ? bridge.pair_code : d.remote.pairCode,
          cdp: bridge?.codex_cdp === true,
        },
        memories: memory_rows(memories),
        plugins: group_plugins(plugins),
        software: [
          {
            ...d.software[0],
            version: status?.version ?? d.software[0].version,
            latest: status?.version ?? d.software[0].latest,
            managed: 'software.managedCodexApp',
          },
          ...d.software.slice(1),
        ],
      }))

      const profile = await profile_promise
      if (cancelled) return
      if (!profile) {
        apply((d) => ({ ...d, modelsStatus: d.models.length > 0 ? d.modelsStatus : 'error' }))
        return
      }
      take_profile(profile)
      apply((d) => map_profile(d, profile, null))
      role_timer = setTimeout(async () => {
        role_timer = null
        const list = await fetch_workspaces()
        if (cancelled || !list) return
        const role = role_from_list(profile, list)
        apply((d) => (d.workspace.id === profile_workspace_id(profile) ? map_profile(d, profile, role) : d))
      }, 0)
    }

    const account_refresh = async () => {
      const [profile, list] = await Promise.all([fetch_profile(), fetch_workspaces()])
      if (cancelled || !profile) return
      take_profile(profile)
      apply((d) => map_profile(d, profile, role_from_list(profile, list)))
      raise_dom_event('quarn:workspace-resolved')
    }

    const background_resync = async () => {
      const handoff = await or_fallback<boolean>(invoke('handoff_active'), false)
      if (cancelled || handoff === true) return
      try {
        const answer = await request<{ token_changed?: boolean } | null>('resync_config', { adminUrl: admin_base_url })
        if (!cancelled && answer?.token_changed === true) raise_dom_event('quarn:token-changed')
      } catch {
        // The next tick tries again.
      }
    }

    let last_account = Date.now()
    let last_resync = Date.now()
    const tick = () => {
      if (document.visibilityState !== 'visible') return
      const now = Date.now()
      if (now - last_account >= ACCOUNT_REFRESH_MS) {
        last_account = now
        void account_refresh()
      }
      if (now - last_resync >= BACKGROUND_RESYNC_MS) {
        last_resync = now
        void background_resync()
      }
    }

    window.addEventListener('focus', tick)
    document.addEventListener('visibilitychange', tick)
    const timer = setInterval(tick, DASHBOARD_TICK_MS)
    stops.push(() => {
      window.removeEventListener('focus', tick)
      document.removeEventListener('visibilitychange', tick)
      clearInterval(timer)
    })
    stops.push(
      on_dom_event('quarn:refresh-account', () => {
        last_account = Date.now()
        void account_refresh()
      }),
    )
    stops.push(on_dom_event('quarn:codex-redetected', (status) => status && apply((d) => ({ ...d, codex: codex_fields(status) }))))

    const subscribe = <T>(event: string, handler: (payload: T) => void) => {
      listen<T>(event, ({ payload }) => {
        if (!cancelled) handler(payload)
      }).then(
        (stop) => (cancelled ? stop() : stops.push(stop)),
        () => {},
      )
    }
    subscribe<{ ok?: boolean; result?: { base_url?: string; models_written?: number } }>('config-applied', (payload) => {
      const result = payload?.result
      if (!result) return
      // An apply that left Codex on its own login answers ok, yet no gateway serves Codex then.
      const native = result.base_url === NATIVE_BASE_URL
      apply((d) => ({
        ...d,
        gateway: {
          connected: payload.ok === true && !native,
          baseUrl: typeof result.base_url === 'string' && !native ? result.base_url : '',
          modelsConfigured: typeof result.models_written === 'number' ? result.models_written : 0,
        },
      }))
    })
    // The Overview's MCP count follows the MCP view's changes; a failed read keeps the count it had.
    let mcp_read = 0
    stops.push(
      on_dom_event('quarn:mcp-changed', () => {
        const mine = ++mcp_read
        invoke<unknown>('list_mcp_servers').then(
          (list) => {
            if (mine === mcp_read && Array.isArray(list)) apply((d) => ({ ...d, enhancements: { ...d.enhancements, mcpServers: list.length } }))
          },
          () => {},
        )
      }),
    )
    stops.push(on_dom_event('quarn:codex-given-back', () => apply((d) => ({ ...d, gateway: { connected: false, baseUrl: '', modelsConfigured: 0 } }))))
    subscribe<CodexStatus>('codex-status', (status) => status && apply((d) => ({ ...d, codex: codex_fields(status) })))

    void mount_load()

    return () => {
      cancelled = true
      mounted.current = false
      if (role_timer !== null) clearTimeout(role_timer)
      for (const stop of stops) stop()
    }
  }, [refresher])

  const activity = useMemo<ActivityRefresh>(
    () => ({ available: true, refreshActivity: (options) => refresher.refresh(options), isRefreshing, hasError }),
    [refresher, isRefreshing, hasError],
  )
  return { data, activity }
}
