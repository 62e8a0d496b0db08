// The toolbar and the virtualised rows of the session list; only the rows in view are in the document.
import { useVirtualizer } from '@tanstack/react-virtual'
import { useMemo, useRef } from 'react'
import { useTranslation } from 'react-i18next'
import { Download, Search } from '@/components/icons'
import { Badge } from '@/components/ui/badge'
import { Button } from '@/components/ui/button'
import { mark_key, useKeyTiming, useScrollFrames } from '@/lib/view-timings'
import { export_session } from './export-session'
import { filter_sessions, type SessionRow, session_folders, session_time } from './sessions'

interface SessionListProps {
  sessions: SessionRow[]
  query: string
  folder: string
  onQuery: (query: string) => void
  onFolder: (folder: string) => void
  onOpen: (session: SessionRow) => void
}

const ROW_HEIGHT = 60

export function SessionList({ sessions, query, folder, onQuery, onFolder, onOpen }: SessionListProps) {
  const { t } = useTranslation()
  const folders = useMemo(() => session_folders(sessions), [sessions])
  const shown = useMemo(() => filter_sessions(sessions, query, folder), [sessions, query, folder])
  const scroller = useRef<HTMLDivElement>(null)
  const rows = useVirtualizer({
    count: shown.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_HEIGHT,
    getItemKey: (index) => shown[index].id,
    overscan: 8,
  })
  useKeyTiming('history-search', shown)
  useScrollFrames('history-scroll', scroller, shown.length > 0)

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="flex shrink-0 items-center gap-2 px-4 py-3">
        <label className="relative flex min-w-0 flex-1 items-center">
          <Search className="pointer-events-none absolute left-2.5 size-4 text-muted-foreground" aria-hidden />
          <input
            type="search"
            data-testid="history-search"
            aria-label={t('history.searchPlaceholder')}
            placeholder={t('history.searchPlaceholder')}
            value={query}
            onKeyDown={mark_key}
            onChange={(e) => onQuery(e.target.value)}
            className="h-8 w-full rounded-lg border border-border bg-background pr-2.5 pl-8 text-sm outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50"
          />
        </label>
        {folders.length >= 2 && (
          <select
            data-testid="history-cwd-filter"
            aria-label={t('history.allDirs')}
            value={folder}
            onChange={(e) => onFolder(e.target.value)}
            className="h-8 max-w-[40%] truncate rounded-lg border border-border bg-background px-2 text-sm outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50"
          >
            <option value="">{t('history.allDirs')}</option>
            {folders.map((f) => (
              <option key={f} value={f}>
                {f}
              </option>
            ))}
          </select>
        )}
      </div>
      {shown.length === 0 ? (
        <p className="m-0 px-4 py-8 text-center text-sm text-muted-foreground">{t('history.noMatch')}</p>
      ) : (
        <div ref={scroller} className="min-h-0 flex-1 overflow-auto px-4 pb-4" data-testid="history-scroller">
          <ul className="relative m-0 list-none p-0" style={{ height: rows.getTotalSize() }}>
            {rows.getVirtualItems().map((item) => {
              const session = shown[item.index]
              return (
                <li
                  key={item.key}
                  data-index={item.index}
                  ref={rows.measureElement}
                  className="absolute top-0 left-0 w-full pb-1"
                  style={{ transform: `translateY(${item.start}px)` }}
                >
                  <SessionItem session={session} onOpen={onOpen} />
                </li>
              )
            })}
          </ul>
        </div>
      )}
    </div>
  )
}

function SessionItem({ session, onOpen }: { session: SessionRow; onOpen: (session: SessionRow) => void }) {
  const { t } = useTranslation()
  return (
    <div
      data-testid="history-session"
      className="flex items-center gap-1 rounded-lg ring-1 ring-foreground/10 hover:bg-muted/60"
    >
      <button
        type="button"
        data-testid="history-session-open"
        onClick={() => onOpen(session)}
        className="flex min-w-0 flex-1 flex-col gap-1 rounded-lg px-3 py-2 text-left outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50"
      >
        <span className="flex min-w-0 items-center gap-2">
          <span className="truncate text-sm font-medium" title={session.thread_name}>
            {session.thread_name}
          </span>
          <Badge>{t('history.messages', { count: session.message_count })}</Badge>
        </span>
        <span className="flex min-w-0 items-center gap-2 text-xs text-muted-foreground">
          {session.cwd ? (
            <span className="truncate font-mono" title={session.cwd}>
              {session.cwd}
            </span>
          ) : null}
          <span className="ml-auto shrink-0">{session_time(session.last_ts)}</span>
        </span>
      </button>
      <Button
        variant="ghost"
        size="icon-sm"
        className="mr-2"
        data-testid={`history-export-${session.id}`}
        title={t('history.export')}
        aria-label={t('history.export')}
        onClick={() => void export_session(session)}
      >
        <Download className="size-4" aria-hidden />
      </Button>
    </div>
  )
}
