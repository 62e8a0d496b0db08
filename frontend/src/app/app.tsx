import { useCallback, useEffect, useState } from 'react'
import { AppProviders } from '@/app/providers'
import { InstallDialog } from '@/app/codex-install/install-dialog'
import { useCodexInstall } from '@/app/codex-install/use-codex-install'
import { RelocatePrompt } from '@/app/relocate/relocate-prompt'
import { useAppUpdates } from '@/app/root/use-app-updates'
import { useCodexUpdate } from '@/app/root/use-codex-update'
import { useVersionReport } from '@/app/root/version-report'
import { LoggedInShell } from '@/app/shell/logged-in-shell'
import { LoginScreen } from '@/app/sign-in/login-screen'
import { LinkIgnoredNotice } from '@/app/sign-in/link-ignored-notice'
import { SignOutFailedDialog } from '@/app/sign-in/sign-out-failed-dialog'
import { useSignIn } from '@/app/sign-in/use-sign-in'
import { WorkspacePicker } from '@/app/sign-in/workspace-picker'
import { type ScreenKind, useUiReadySentinel } from '@/app/ui-ready'
import { ForceUpdateDialog } from '@/app/updates/force-update-dialog'
import { UpdateBanner } from '@/app/updates/update-banner'
import { current_language } from '@/i18n'
import { boot_report } from '@/lib/boot'
import { invoke } from '@/lib/native'
import { admin_base_url } from '@/lib/settings'

// Once per page load, also under StrictMode's doubled effects.
let root_commit_reported = false

const run_selftest = () => invoke('gateway_selftest', { adminUrl: admin_base_url, lang: current_language() })

function AppRoot() {
  useEffect(() => {
    if (root_commit_reported) return
    root_commit_reported = true
    boot_report('root-committed')
  }, [])
  const s = useSignIn()
  const signed_in = s.marker !== null && (s.authState === 'loggedIn' || s.authState === 'workspaceSelect')
  const kind: ScreenKind | null = signed_in ? 'workspace' : s.authState === 'loading' ? null : 'login'
  useUiReadySentinel(kind)

  const forced = useVersionReport()
  const updates = useAppUpdates(s.diag)
  const codexUpdate = useCodexUpdate(s.diag)
  const in_shell = s.authState === 'loggedIn' && s.marker !== null
  const codex = useCodexInstall(in_shell ? s.marker : null, s.diag)
  const checkUpdate = useCallback(() => void updates.checkAppUpdate(true), [updates.checkAppUpdate])
  const installCodex = useCallback(() => void codex.install(), [codex.install])
  const [relocating, setRelocating] = useState(false)

  let screen
  let screen_name: string
  if (s.authState === 'workspaceSelect' && s.pickerList && s.marker !== null) {
    screen_name = 'picker'
    screen = <WorkspacePicker list={s.pickerList} onEnter={s.enterWorkspace} />
  } else if (in_shell) {
    screen_name = 'shell'
    screen = (
      <LoggedInShell
        onLogout={() => void s.signOut()}
        onResync={s.resyncNow}
        onInstallCodex={installCodex}
        onCheckUpdate={checkUpdate}
        runSelftest={run_selftest}
      />
    )
  } else {
    screen_name = 'login'
    screen = (
      <LoginScreen
        s={s}
        duties={{ updateStatus: updates.status, onCheckUpdate: checkUpdate, codexStatus: codex.status, codexUpdate }}
      />
    )
  }
  return (
    <>
      {updates.available && !forced && !updates.bannerDismissed && (
        <UpdateBanner
          version={updates.available.version}
          status={updates.status}
          onUpdate={checkUpdate}
          onDismiss={updates.dismissBanner}
        />
      )}
      {s.linkIgnored && <LinkIgnoredNotice onDismiss={s.dismissLinkIgnored} />}
      {screen}
      <RelocatePrompt key={screen_name} held={forced !== null} onShownChange={setRelocating} />
      {in_shell && codex.status?.installed === false && !codex.dismissed && !forced && !relocating && (
        <InstallDialog progress={codex.progress} preflight={codex.preflight} onInstall={installCodex} onDismiss={codex.dismiss} />
      )}
      {in_shell && s.signOutError !== null && (
        <SignOutFailedDialog
          error={s.signOutError}
          retrying={s.signingOut}
          onRetry={() => void s.signOut()}
          onCancel={s.dismissSignOutError}
        />
      )}
      {forced && <ForceUpdateDialog current={forced.current} min={forced.min} status={updates.status} onUpdate={checkUpdate} />}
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
