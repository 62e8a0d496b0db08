// The organisation quota of this member: asked for each time the view opens, answered (and later
// re-broadcast) on "org-quota-status". An answer that does not read as a state leaves the last one.
import { useEffect, useState } from 'react'
import { admin_base_url } from '@/lib/settings'
import { invoke, listen } from '@/lib/native'
import { type OrgQuotaState, org_quota_from_payload } from './usage-model'

export function useOrgQuota(): OrgQuotaState | null {
  const [state, setState] = useState<OrgQuotaState | null>(null)
  useEffect(() => {
    let gone = false
    let stop: (() => void) | null = null
    listen<unknown>('org-quota-status', ({ payload }) => {
      if (gone) return
      const next = org_quota_from_payload(payload)
      if (next !== null) setState(next)
    }).then(
      (unlisten) => {
        if (gone) {
          unlisten()
          return
        }
        stop = unlisten
        invoke('org_quota_status', { adminUrl: admin_base_url }).catch(() => {})
      },
      () => {},
    )
    return () => {
      gone = true
      stop?.()
    }
  }, [])
  return state
}
