// Team management lives in the web console; this view only sends the user there.
import { useTranslation } from 'react-i18next'
import { open_console_page } from '@/app/console/console-link'
import { ArrowUpRight, UsersRound } from '@/components/icons'
import { Button } from '@/components/ui/button'
import { Card } from '@/components/ui/card'
import { ViewHeader } from '@/components/ui/view-header'
import { translate } from '@/i18n'
import { error_text } from '@/lib/native'

export const TEAM_CONSOLE_PATH = '/workspace/team'

function open_console(): void {
  // The browser shows the outcome; a failure is for the developer console only.
  open_console_page(TEAM_CONSOLE_PATH).catch((failure: unknown) => console.error(translate('team.failed', { msg: error_text(failure) })))
}

export function TeamView() {
  const { t } = useTranslation()
  return (
    <div className="flex h-full flex-col">
      <ViewHeader icon={<UsersRound className="size-4" aria-hidden />} title={t('team.title')} />
      <div className="p-4">
        <Card className="flex flex-col items-start gap-3 p-4">
          <p className="m-0 text-sm text-muted-foreground">{t('team.description')}</p>
          <Button variant="brand" title={t('team.openHint')} data-testid="team-open-console" onClick={open_console}>
            <ArrowUpRight className="size-4" aria-hidden />
            {t('team.open')}
          </Button>
        </Card>
      </div>
    </div>
  )
}
