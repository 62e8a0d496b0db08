// One session as a chat: user and Codex bubbles, and each closed turn's tokens and estimated cost.
import { useEffect, useState } from 'react'
import { useTranslation } from 'react-i18next'
import { ArrowLeft, Download } from '@/components/icons'
import { Button } from '@/components/ui/button'
import { EmptyState } from '@/components/ui/empty-state'
import { invoke } from '@/lib/native'
import { cn } from '@/lib/cn'
import { estimate_turn_cost, format_cost, type TurnTokens } from './cost'
import { export_session } from './export-session'
import { Spinner } from './spinner'
import { type SessionRow, type TranscriptMessage, transcript_messages } from './sessions'

export function Transcript({ session, onBack }: { session: SessionRow; onBack: () => void }) {
  const { t } = useTranslation()
  const [messages, setMessages] = useState<TranscriptMessage[] | null>(null)

  useEffect(() => {
    let gone = false
    setMessages(null)
    invoke('codex_session_transcript', { id: session.id }).then(
      (value) => !gone && setMessages(transcript_messages(session.id, value)),
      () => !gone && setMessages([]),
    )
    return () => {
      gone = true
    }
  }, [session.id])

  return (
    <div className="flex h-full min-h-0 flex-col">
      <header className="flex h-12 shrink-0 items-center gap-2 border-b border-border px-4">
        <Button variant="ghost" size="sm" data-testid="history-back" onClick={onBack}>
          <ArrowLeft className="size-4" aria-hidden />
          {t('history.back')}
        </Button>
        <h1 className="m-0 min-w-0 flex-1 truncate text-sm font-medium">{session.thread_name}</h1>
        {session.cwd ? (
          <span className="hidden max-w-[30%] truncate font-mono text-xs text-muted-foreground md:inline">{session.cwd}</span>
        ) : null}
        <Button variant="outline" size="sm" data-testid="history-export-detail" onClick={() => void export_session(session)}>
          <Download className="size-4" aria-hidden />
          {t('history.export')}
        </Button>
      </header>
      {messages === null ? (
        <Spinner />
      ) : messages.length === 0 ? (
        <EmptyState label={t('history.transcriptEmpty')} />
      ) : (
        <ol className="m-0 flex min-h-0 flex-1 list-none flex-col gap-3 overflow-auto p-4" data-testid="history-transcript">
          {messages.map((m) => (
            <Bubble key={m.key} message={m} />
          ))}
        </ol>
      )}
    </div>
  )
}

function Bubble({ message }: { message: TranscriptMessage }) {
  const { t } = useTranslation()
  const user = message.role === 'user'
  return (
    <li
      data-testid="history-message"
      data-role={message.role}
      className={cn(
        'flex max-w-[85%] flex-col gap-1 rounded-xl px-3 py-2',
        user ? 'self-end bg-brand-muted' : 'self-start bg-muted',
      )}
    >
      <span className="text-[10px] font-medium tracking-wide text-muted-foreground uppercase">
        {t(user ? 'history.roleUser' : 'history.roleAssistant')}
      </span>
      <p className="m-0 text-sm break-words whitespace-pre-wrap">{message.text}</p>
      {!user && message.tokens ? <TurnMetrics tokens={message.tokens} model={message.model} /> : null}
    </li>
  )
}

function TurnMetrics({ tokens, model }: { tokens: TurnTokens; model?: string }) {
  const { t, i18n } = useTranslation()
  const count = (n: number) => n.toLocaleString(i18n.language)
  const cost = estimate_turn_cost(model, tokens)
  const cost_text = format_cost(cost.usd)
  return (
    <div className="flex flex-wrap items-center gap-x-2 gap-y-1 text-xs text-muted-foreground" data-testid="history-metrics">
      {model ? (
        <span className="rounded bg-background/60 px-1.5 font-mono text-[11px]" title={t('history.modelTip')}>
          {model}
        </span>
      ) : null}
      <span title={t('history.tokensInputTip')}>↑ {count(tokens.input)}</span>
      {tokens.cached_input > 0 ? (
        <span title={t('history.tokensCachedTip')}>{t('history.tokensCached', { count: tokens.cached_input })}</span>
      ) : null}
      <span title={t('history.tokensOutputTip')}>↓ {count(tokens.output)}</span>
      {tokens.reasoning_output > 0 ? <span>({t('history.tokensReasoning', { count: tokens.reasoning_output })})</span> : null}
      <strong className="font-semibold text-foreground" title={t('history.costMeteredTip')}>
        {cost.known ? cost_text : `≈${cost_text}`}
      </strong>
    </div>
  )
}
