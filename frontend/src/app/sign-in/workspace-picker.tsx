// The first choice of workspace after a sign-in, when the user has several and did not ask to be remembered.
import { useEffect, useState } from 'react'
import { useTranslation } from 'react-i18next'
import { Building, LoaderCircle } from '@/components/icons'
import { Button } from '@/components/ui/button'
import { Card } from '@/components/ui/card'
import { error_text } from '@/lib/native'
import { distinct_workspaces, preferred_workspace_id, type WorkspaceList } from './workspaces'

const type_keys: Record<string, string> = {
  enterprise: 'workspaceSelect.typeEnterprise',
  team: 'workspaceSelect.typeTeam',
  personal: 'workspaceSelect.typePersonal',
}

export function WorkspacePicker({
  list,
  onEnter,
}: {
  list: WorkspaceList
  onEnter: (workspaceId: string, remember: boolean) => Promise<void>
}) {
  const { t } = useTranslation()
  const [chosen, setChosen] = useState<string | null>(() => preferred_workspace_id(list))
  const [remember, setRemember] = useState(false)
  const [entering, setEntering] = useState(false)
  const [error, setError] = useState('')
  useEffect(() => setChosen(preferred_workspace_id(list)), [list])

  const type_label = (type: string) => {
    const key = type_keys[(type ?? '').toLowerCase()]
    if (key) return t(key)
    return type ? type : t('workspaceSelect.typeWorkspace')
  }

  const enter = async () => {
    if (!chosen || entering) return
    setEntering(true)
    setError('')
    try {
      await onEnter(chosen, remember)
    } catch (value) {
      setError(error_text(value))
      setEntering(false)
    }
  }

  return (
    <div className="container">
      <Card className="flex w-full flex-col gap-4 p-6" data-testid="workspace-select" data-quarn-ui-ready="workspace">
        <span className="brand-logo self-center" role="img" aria-label="Quarn" />
        <h2 className="m-0 flex items-center gap-2 text-base font-semibold">
          <Building className="size-4" aria-hidden />
          {t('workspaceSelect.title')}
        </h2>
        <p className="m-0 text-sm text-muted-foreground">{t('workspaceSelect.description')}</p>
        <div role="radiogroup" className="flex flex-col gap-1">
          {distinct_workspaces(list).map((w) => (
            <label key={w.id} className="flex cursor-pointer items-start gap-2 rounded-lg p-2 ring-1 ring-border hover:bg-muted">
              <input
                type="radio"
                name="workspace"
                className="mt-1"
                value={w.id}
                checked={chosen === w.id}
                onChange={() => setChosen(w.id)}
              />
              <span className="flex flex-col">
                <span className="text-sm font-medium">{w.name}</span>
                <span className="text-xs text-muted-foreground">
                  {type_label(w.type)} · {w.role || t('workspaceSelect.roleMember')}
                </span>
              </span>
            </label>
          ))}
        </div>
        <label className="flex items-center gap-2 text-sm">
          <input type="checkbox" checked={remember} onChange={(e) => setRemember(e.target.checked)} />
          {t('workspaceSelect.remember')}
        </label>
        {error !== '' && <p className="error" role="alert">{error}</p>}
        <Button variant="brand" disabled={!chosen || entering} onClick={() => void enter()} data-testid="workspace-enter">
          {entering && <LoaderCircle className="size-4 animate-spin" aria-hidden />}
          {entering ? t('workspaceSelect.entering') : t('workspaceSelect.enter')}
        </Button>
      </Card>
    </div>
  )
}
