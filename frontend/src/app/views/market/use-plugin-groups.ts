// The market view's own copy of the plugin groups: replaced whenever the dashboard's groups change, switched
// optimistically, and read back from the command line after each accepted switch.
import { useCallback, useEffect, useRef, useState } from 'react'
import type { MarketplaceGroup } from '@/app/dashboard/dashboard-data'
import { group_plugins } from '@/app/dashboard/rows'
import { error_text, invoke } from '@/lib/native'

function with_flag(groups: MarketplaceGroup[], marketplace: string, name: string, enabled: boolean): MarketplaceGroup[] {
  return groups.map((group) =>
    group.marketplace !== marketplace
      ? group
      : { ...group, items: group.items.map((item) => (item.name === name ? { ...item, enabled } : item)) },
  )
}

export function usePluginGroups(dashboard_groups: MarketplaceGroup[], onFailure: (text: string) => void) {
  const [groups, setGroups] = useState(dashboard_groups)
  useEffect(() => setGroups(dashboard_groups), [dashboard_groups])
  // Only the newest switch's read-back is taken: an older one may have been read before a later switch landed.
  const newest = useRef(0)

  const toggle = useCallback(
    async (marketplace: string, name: string, was: boolean) => {
      const mine = ++newest.current
      setGroups((current) => with_flag(current, marketplace, name, !was))
      try {
        await invoke('set_plugin_enabled', { plugin: `${name}@${marketplace}`, enabled: !was })
      } catch (failure) {
        setGroups((current) => with_flag(current, marketplace, name, was))
        onFailure(error_text(failure))
        return
      }
      // A failed read-back leaves the optimistic flag in place.
      const list = await invoke<unknown[]>('codex_plugins').catch(() => null)
      if (list !== null && mine === newest.current) setGroups(group_plugins(list))
    },
    [onFailure],
  )
  return { groups, toggle }
}
