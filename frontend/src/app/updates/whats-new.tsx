// The Overview's "What's new" card: recent release notes, and a way to update when a newer one is listed.
import { useCallback, useEffect, useRef, useState } from 'react'
import { useTranslation } from 'react-i18next'
import type { ViewKey } from '@/app/shell/navigation'
import { Sparkles } from '@/components/icons'
import { Badge } from '@/components/ui/badge'
import { Button } from '@/components/ui/button'
import { Card } from '@/components/ui/card'
import { use_app_version } from './app-version'
import { type ChangelogEntry, display_version, entry_highlights, format_entry_date, load_changelog } from './changelog'
import { compare_versions } from './compare-versions'

const PAGE_LENGTH = 5

export interface WhatsNewProps {
  onCheckUpdate?: () => void
  onNavigate?: (key: ViewKey) => void
}

function use_changelog() {
  const [entries, setEntries] = useState<ChangelogEntry[]>([])
  const [loading, setLoading] = useState(true)
  const [failed, setFailed] = useState(false)
  const running = useRef<AbortController | null>(null)

  const load = useCallback(() => {
    running.current?.abort()
    const gone = new AbortController()
    running.current = gone
    setLoading(true)
    setFailed(false)
    load_changelog(gone.signal).then(
      (read) => {
        if (gone.signal.aborted) return
        setEntries(read)
        setLoading(false)
      },
      () => {
        if (gone.signal.aborted) return
        setFailed(true)
        setLoading(false)
      },
    )
  }, [])

  useEffect(() => {
    load()
    return () => running.current?.abort()
  }, [load])

  return { entries, loading, failed, retry: load }
}

function Entry({ entry, language }: { entry: ChangelogEntry; language: string }) {
  return (
    <li data-testid={`changelog-entry-${entry.version}`} className="flex flex-col gap-1">
      <div className="flex items-baseline gap-2">
        <span className="font-mono text-sm font-medium">v{display_version(entry.version)}</span>
        {entry.date !== null && <span className="text-xs text-muted-foreground">{format_entry_date(entry.date, language)}</span>}
      </div>
      <ul className="m-0 list-disc space-y-0.5 pl-5 text-sm text-muted-foreground">
        {entry_highlights(entry, language).map((text, i) => (
          <li key={i}>{text}</li>
        ))}
      </ul>
    </li>
  )
}

export function WhatsNew({ onCheckUpdate, onNavigate }: WhatsNewProps) {
  const { t, i18n } = useTranslation()
  const version = use_app_version()
  const { entries, loading, failed, retry } = use_changelog()
  const [expanded, setExpanded] = useState(false)
  const newest = entries[0]
  const update = version !== '' && newest !== undefined && compare_versions(newest.version, version) > 0
  const shown = expanded ? entries : entries.slice(0, PAGE_LENGTH)
  const language = i18n.language || 'zh'

  return (
    <Card data-testid="whats-new" className="flex flex-col gap-3 p-4">
      <div>
        <div className="flex items-center gap-2">
          <Sparkles className="size-4 text-brand" aria-hidden />
          <h2 className="m-0 text-sm font-medium">{t('overview.whatsNewTitle')}</h2>
          {update && <Badge variant="brand">{t('overview.whatsNewUpdateAvailable', { version: newest.version })}</Badge>}
        </div>
        <p className="m-0 mt-1 text-xs text-muted-foreground">{t('overview.whatsNewSubtitle')}</p>
      </div>
      {loading ? (
        <p data-testid="whats-new-loading" className="m-0 text-sm text-muted-foreground">
          {t('overview.whatsNewLoading')}
        </p>
      ) : entries.length === 0 && failed ? (
        <div className="flex items-center gap-3">
          <p className="m-0 text-sm text-muted-foreground">{t('overview.whatsNewError')}</p>
          <Button variant="outline" size="xs" data-testid="whats-new-retry" onClick={retry}>
            {t('overview.whatsNewRetry')}
          </Button>
        </div>
      ) : entries.length === 0 ? (
        <p className="m-0 text-sm text-muted-foreground">{t('overview.whatsNewEmpty')}</p>
      ) : (
        <ul className="m-0 flex list-none flex-col gap-3 p-0">
          {shown.map((entry, i) => (
            <Entry key={`${i}-${entry.version}`} entry={entry} language={language} />
          ))}
        </ul>
      )}
      {(entries.length > PAGE_LENGTH || update) && (
        <div className="flex items-center justify-between gap-2">
          {entries.length > PAGE_LENGTH ? (
            <Button variant="link" size="xs" className="px-0" data-testid="whats-new-toggle" onClick={() => setExpanded((e) => !e)}>
              {expanded ? t('overview.whatsNewCollapse') : t('overview.whatsNewViewAll')}
            </Button>
          ) : (
            <span />
          )}
          {update && (
            <Button
              variant="brand"
              size="xs"
              data-testid="whats-new-update"
              onClick={() => (onCheckUpdate ? onCheckUpdate() : onNavigate?.('preference'))}
            >
              {t('overview.whatsNewUpdateNow')}
            </Button>
          )}
        </div>
      )}
    </Card>
  )
}
