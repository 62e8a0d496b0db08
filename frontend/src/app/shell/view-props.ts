// What the shell hands every view: its own file, so the views and the views map that renders them do not
// import each other.
import type { ViewKey } from './navigation'

export interface ViewProps {
  onNavigate: (key: ViewKey) => void
  onLogout: () => void
  onInstallCodex: () => void
  onCheckUpdate: () => void
}
