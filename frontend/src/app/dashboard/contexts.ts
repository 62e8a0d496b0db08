import { createContext, useContext } from 'react'
import { type DashboardData, initial_dashboard } from './dashboard-data'

export const DashboardContext = createContext<DashboardData>(initial_dashboard())

export function useDashboardData(): DashboardData {
  return useContext(DashboardContext)
}

export interface ActivityRefresh {
  available: boolean
  refreshActivity: (options?: { force?: boolean }) => Promise<void>
  isRefreshing: boolean
  hasError: boolean
}

export const ActivityRefreshContext = createContext<ActivityRefresh>({
  available: false,
  refreshActivity: () => Promise.resolve(),
  isRefreshing: false,
  hasError: false,
})

export function useActivityRefresh(): ActivityRefresh {
  return useContext(ActivityRefreshContext)
}
