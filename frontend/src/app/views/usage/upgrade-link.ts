// The web console's billing page with the team upgrade in view.
import { open_console_page } from '@/app/console/console-link'

export const UPGRADE_PATH = '/workspace/billing?intent=team&utm=client_usage'

/** Opens the console's upgrade page; a failure is ignored (the user can open the console by hand). */
export function open_upgrade_page(): void {
  open_console_page(UPGRADE_PATH).catch(() => {})
}
