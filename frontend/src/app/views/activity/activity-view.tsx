// The local activity log: the list kept fresh while on screen, or one record's detail page in its place.
import { useState } from 'react'
import type { ActivityRow } from '@/app/dashboard/dashboard-data'
import { ActivityDetail } from './activity-detail'
import { ActivityList } from './activity-list'

export function ActivityView() {
  const [selected, setSelected] = useState<ActivityRow | null>(null)
  if (selected) return <ActivityDetail row={selected} onBack={() => setSelected(null)} />
  return <ActivityList onOpen={setSelected} />
}
