// Codex sessions of this machine: the filtered list, and one session's transcript in its place.
import { useEffect, useState } from 'react'
import { useTranslation } from 'react-i18next'
import { History } from '@/components/icons'
import { EmptyState } from '@/components/ui/empty-state'
import { ViewHeader } from '@/components/ui/view-header'
import { invoke } from '@/lib/native'
import { log_when_shown, press_time } from '@/lib/view-timings'
import { SessionList } from './session-list'
import { type SessionRow, session_list } from './sessions'
import { Spinner } from './spinner'
import { Transcript } from './transcript'

export function HistoryView() {
  const { t } = useTranslation()
  const [sessions, setSessions] = useState<SessionRow[] | null>(null)
  const [query, setQuery] = useState('')
  const [folder, setFolder] = useState('')
  const [open, setOpen] = useState<SessionRow | null>(null)

  useEffect(() => {
    const pressed = press_time('history')
    if (pressed !== null) log_when_shown('history-open', pressed, () => document.querySelector('[data-testid="history-session"]') !== null)
  }, [])

  useEffect(() => {
    let gone = false
    invoke('codex_sessions').then(
      (value) => !gone && setSessions(session_list(value)),
      () => !gone && setSessions([]),
    )
    return () => {
      gone = true
    }
  }, [])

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
