// Inside the account menu: the user's workspaces, and a confirmed switch with rollback on failure. The
// state comes from the menu (`useWorkspaceSwitch`), so it outlives this panel.
import { useTranslation } from 'react-i18next'
import { translate_message } from '@/i18n'
import { Check, ChevronsUpDown, LoaderCircle } from '@/components/icons'
import { Button } from '@/components/ui/button'
import type { WorkspaceSwitch } from './use-workspace-switch'

export function WorkspaceSwitcher({ state }: { state: WorkspaceSwitch }) {
  const { t } = useTranslation()
  const { items, current, codex_running, expanded, switching, pending } = state
  if (items.length < 2) return null
  const current_name = items.find((w) => w.id === current)?.name ?? ''
  const error = state.error ? translate_message(state.error) : null

  return (
    <div data-testid="workspace-switcher" className="flex flex-col">
      <button
        type="button"
        className="flex h-8 w-full items-center gap-2 rounded-md px-2 text-left text-sm hover:bg-muted"
        onClick={state.toggleExpanded}
      >
        <ChevronsUpDown className="size-4 text-muted-foreground" aria-hidden />
        <span className="shrink-0">{t('shell.footer.switchWorkspace')}</span>
        <span className="ml-auto min-w-0 truncate text-xs text-muted-foreground" title={current_name}>
          {current_name}
        </span>
      </button>
      {expanded && (
        <div className="flex max-h-48 flex-col overflow-y-auto pl-6">
          {items.map((w) => {
            const is_current = w.id === current
            return (
              <button
                key={w.id}
                type="button"
                aria-pressed={is_current}
                disabled={switching !== null}
                onClick={() => state.choose(w)}
                className="flex h-7 items-center gap-2 rounded-md px-2 text-left text-sm hover:bg-muted disabled:opacity-60"
              >
                <span className="min-w-0 flex-1 truncate" title={w.name}>
                  {w.name}
                </span>
                {switching === w.id && <LoaderCircle className="size-3.5 animate-spin" aria-hidden />}
                {is_current && <Check className="size-3.5 text-brand" aria-hidden />}
              </button>
            )
          })}
        </div>
      )}
      {pending && (
        <div className="m-1 flex flex-col gap-2 rounded-md bg-muted p-2 text-xs" data-testid="switch-workspace-pending">
          <p className="m-0">
            {t(codex_running ? 'shell.footer.switchWorkspaceConfirm' : 'shell.footer.switchWorkspaceConfirmNoRestart')}
          </p>
          <div className="flex justify-end gap-2">
            <Button variant="ghost" size="xs" onClick={state.cancel}>
              {t('common.cancel')}
            </Button>
            <Button variant="brand" size="xs" data-testid="switch-workspace-confirm" onClick={() => void state.confirm()}>
              {t(codex_running ? 'shell.footer.switchWorkspaceConfirmYes' : 'shell.footer.switchWorkspaceConfirmYesNoRestart')}
            </Button>
          </div>
        </div>
      )}
      {error && (
        <p className="m-0 truncate px-2 text-xs text-destructive" role="alert" title={error}>
          {error}
        </p>
      )}
    </div>
  )
}
