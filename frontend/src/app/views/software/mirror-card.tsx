// The installed and latest Codex versions as the organisation's mirror reports them, with a download when
// one is offered.
import { useTranslation } from 'react-i18next'
import { Badge } from '@/components/ui/badge'
import { Button } from '@/components/ui/button'
import { Card } from '@/components/ui/card'
import { type Message, translate_message } from '@/i18n'
import { invoke } from '@/lib/native'
import { type CodexMirrorUpdate, download_offered, https_download_url, type PrimaryAction } from './codex-mirror'
import { Section } from './section'

interface MirrorCardProps {
  mirror: CodexMirrorUpdate | null
  checking: boolean
  /** The outcome of the last check the user asked for, while it shows. */
  result: Message | null
  onCheck: () => void
  primary: PrimaryAction
}

export function MirrorCard({ mirror, checking, result, onCheck, primary }: MirrorCardProps) {
  const { t } = useTranslation()
  const url = download_offered(mirror) ? https_download_url(mirror) : null
  const latest = mirror?.latest ?? '?'
  const line =
    mirror === null
      ? t('codexMirror.unknown')
      : mirror.installed !== null
        ? t('codexMirror.installedLatest', { installed: mirror.installed, latest })
        : t('codexMirror.notInstalled', { latest })
  return (
    <Section label={t('codexMirror.title')}>
      <Card className="flex items-center gap-3 p-4">
        <div className="flex min-w-0 flex-1 flex-col gap-1">
          <div className="flex items-center gap-2">
            <span className="text-sm font-medium">{t('codexMirror.title')}</span>
            {mirror?.update_available && <Badge variant="warning">{t('codexMirror.updateAvailable')}</Badge>}
          </div>
          <span className="text-xs text-muted-foreground" data-testid="codex-mirror-line">
            {line}
          </span>
          {result && (
            <span role="status" className="text-xs text-foreground" data-testid="codex-mirror-result">
              {translate_message(result)}
            </span>
          )}
        </div>
        {url !== null && (
          <Button
            size="sm"
            variant={primary === 'download' ? 'brand' : 'outline'}
            onClick={() => invoke('plugin:opener|open_url', { url }).catch(() => {})}
            data-testid="shell-codex-mirror-download"
          >
            {t('codexMirror.download')}
          </Button>
        )}
        <Button
          size="sm"
          variant={primary === 'check' ? 'brand' : 'outline'}
          disabled={checking}
          onClick={onCheck}
          data-testid="shell-codex-mirror-check"
        >
          {t(checking ? 'codexMirror.checking' : 'codexMirror.recheck')}
        </Button>
      </Card>
    </Section>
  )
}
