// Codex sessions of this machine: the filtered list, and one session's transcript in its place.
import { useEffect, useRef, useState } from 'react'
import { useTranslation } from 'react-i18next'
import { History } from '@/components/icons'
import { EmptyState } from '@/components/ui/empty-state'
import { ViewHeader } from '@/components/ui/view-header'
import { log_when_shown, press_time } from '@/lib/view-timings'
import { SessionList } from './session-list'
import type { SessionRow } from './sessions'
import { Spinner } from './spinner'
import { Transcript } from './transcript'
import { useSessions } from './use-sessions'

export function HistoryView() {
  const { t } = useTranslation()
  const { sessions, complete } = useSessions()
  const [query, setQuery] = useState('')
  const [folder, setFolder] = useState('')
  const [open, setOpen] = useState<SessionRow | null>(null)
  const pressed = useRef<number | null>(null)

  useEffect(() => {
    pressed.current = press_time('history')
    if (pressed.current !== null)
      log_when_shown('history-open', pressed.current, () => document.querySelector('[data-testid="history-session"]') !== null, [
        'asked',
        'got_first',
        'got_all',
      ])
  }, [])

  useEffect(() => {
    if (complete && pressed.current !== null) log_when_shown('history-all', pressed.current, () => true, ['asked', 'got_all'])
  }, [complete])

  if (open) return <Transcript session={open} onBack={() => setOpen(null)} />
  return (
    <div className="flex h-full min-h-0 flex-col">
      <ViewHeader icon={<History className="size-4" aria-hidden />} title={t('history.title')} />
      {sessions === null ? (
        <Spinner />
      ) : sessions.length === 0 ? (
        <EmptyState icon={<History className="size-8" aria-hidden />} label={t('history.empty')} />
      ) : (
        <SessionList
          sessions={sessions}
          query={query}
          folder={folder}
          onQuery={setQuery}
          onFolder={setFolder}
          onOpen={setOpen}
        />
      )}
    </div>
  )
}
