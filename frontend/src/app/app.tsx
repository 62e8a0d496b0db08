import { useEffect } from 'react'
import { AppProviders } from '@/app/providers'
import { useVersionReport } from '@/app/root/version-report'
import { LoggedInShell } from '@/app/shell/logged-in-shell'
import { LoginScreen } from '@/app/sign-in/login-screen'
import { LinkIgnoredNotice } from '@/app/sign-in/link-ignored-notice'
import { useSignIn } from '@/app/sign-in/use-sign-in'
import { WorkspacePicker } from '@/app/sign-in/workspace-picker'
import { type ScreenKind, useUiReadySentinel } from '@/app/ui-ready'
import { current_language } from '@/i18n'
import { boot_report } from '@/lib/boot'
import { invoke } from '@/lib/native'
import { admin_base_url } from '@/lib/settings'

// Once per page load, also under StrictMode's doubled effects.
let root_commit_reported = false

// Installing Codex and the app's update check belong to the root's start-up duties, which are not here yet.
const not_yet = () => {}

const run_selftest = () => invoke('gateway_selftest', { adminUrl: admin_base_url, lang: current_language() })

function AppRoot() {
  useEffect(() => {
    if (root_commit_reported) return
    root_commit_reported = true
    boot_report('root-committed')
  }, [])
  // The forced-update dialog shows what this demands.
  useVersionReport()
  const s = useSignIn()
  const signed_in = s.marker !== null && (s.authState === 'loggedIn' || s.authState === 'workspaceSelect')
  const kind: ScreenKind | null = signed_in ? 'workspace' : s.authState === 'loading' ? null : 'login'
  useUiReadySentinel(kind)

  let screen
  if (s.authState === 'workspaceSelect' && s.pickerList && s.marker !== null) {
    screen = <WorkspacePicker list={s.pickerList} onEnter={s.enterWorkspace} />
  } else if (s.authState === 'loggedIn' && s.marker !== null) {
    screen = (
      <LoggedInShell
        onLogout={() => void s.signOut()}
        onResync={s.resyncNow}
        onInstallCodex={not_yet}
        onCheckUpdate={not_yet}
        runSelftest={run_selftest}
      />
    )
  } else {
    screen = <LoginScreen s={s} />
  }
  return (
    <>
      {s.linkIgnored && <LinkIgnoredNotice onDismiss={s.dismissLinkIgnored} />}
      {screen}
    </>
  )
}

// The app root; sign-in and the signed-in shell mount here.
export function App() {
  return (
    <AppProviders>
      <AppRoot />
    </AppProviders>
  )
}
