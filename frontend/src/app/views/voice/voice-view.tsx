// The Voice view: a realtime call with the assistant through the local voice sidecar.
import type { ReactNode } from 'react'
import { useTranslation } from 'react-i18next'
import { Mic, MicOff, PhoneOff, Radio } from '@/components/icons'
import { Badge, type BadgeVariant } from '@/components/ui/badge'
import { Button } from '@/components/ui/button'
import { Card } from '@/components/ui/card'
import { SectionLabel } from '@/components/ui/section-label'
import { type Status, StatusDot } from '@/components/ui/status-dot'
import { ViewHeader } from '@/components/ui/view-header'
import { RemoteAudio } from './remote-audio'
import { useVoiceSession, type VoiceViewState } from './use-voice-session'

const IN_CALL: ReadonlySet<VoiceViewState> = new Set(['requesting-permission', 'connecting', 'connected', 'ending'])

function dot_status(state: VoiceViewState): Status {
  if (state === 'connected') return 'ok'
  return state === 'error' || state === 'unavailable' ? 'error' : 'muted'
}

function badge_variant(state: VoiceViewState): BadgeVariant {
  if (state === 'connected') return 'success'
  return state === 'error' || state === 'unavailable' ? 'destructive' : 'neutral'
}

function TransportRow({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-3 py-1.5 text-sm">
      <span className="text-muted-foreground">{label}</span>
      <span className="min-w-0 truncate">{children}</span>
    </div>
  )
}

export function VoiceView() {
  const { t } = useTranslation()
  const voice = useVoiceSession()
  const { state } = voice
  const in_call = IN_CALL.has(state)

  return (
    <div className="flex h-full flex-col">
      <ViewHeader icon={<Radio className="size-4" aria-hidden />} title={t('voicePage.title')} />
      <div className="flex-1 space-y-5 overflow-y-auto p-4">
        <Card className="flex flex-col gap-3 p-4">
          <div className="flex items-center gap-2">
            <StatusDot status={dot_status(state)} pulse={state === 'connected'} />
            <h2 className="m-0 flex-1 text-sm font-medium">{t('voicePage.cardTitle')}</h2>
            <Badge variant={badge_variant(state)}>
              <span data-testid="voice-state" data-state={state}>
                {t(`voicePage.states.${state}`)}
              </span>
            </Badge>
          </div>
          <p className="m-0 text-sm text-muted-foreground">{t('voicePage.cardDescription')}</p>
          <div className="flex flex-wrap gap-2">
            {in_call ? (
              <>
                <Button
                  variant="outline"
                  data-testid="voice-mute"
                  aria-pressed={voice.muted}
                  disabled={state !== 'connected'}
                  onClick={voice.toggleMute}
                >
                  {voice.muted ? <MicOff className="size-4" aria-hidden /> : <Mic className="size-4" aria-hidden />}
                  {t(voice.muted ? 'voicePage.unmute' : 'voicePage.mute')}
                </Button>
                <Button variant="destructive" data-testid="voice-stop" onClick={() => void voice.end()}>
                  <PhoneOff className="size-4" aria-hidden />
                  {t('voicePage.end')}
                </Button>
              </>
            ) : (
              <Button variant="brand" data-testid="voice-start" disabled={state === 'unavailable'} onClick={() => void voice.start()}>
                <Mic className="size-4" aria-hidden />
                {t('voicePage.start')}
              </Button>
            )}
          </div>
          {voice.error && (
            <div role="alert" data-testid="voice-error" className="rounded-lg bg-destructive/10 px-3 py-2 text-sm text-destructive">
              {'key' in voice.error ? t(voice.error.key) : voice.error.text}
            </div>
          )}
          {state === 'unavailable' && <p className="m-0 text-sm text-muted-foreground">{t('voicePage.errors.unavailable')}</p>}
        </Card>

        <section>
          <SectionLabel label={t('voicePage.transcriptSection')} />
          <Card className="p-4 text-sm">
            {voice.transcript !== '' ? (
              <p data-testid="voice-transcript" className="m-0 whitespace-pre-wrap">
                {voice.transcript}
              </p>
            ) : (
              <p className="m-0 text-muted-foreground">{t('voicePage.transcriptEmpty')}</p>
            )}
          </Card>
        </section>

        <section>
          <SectionLabel label={t('voicePage.transportSection')} />
          <Card className="divide-y divide-border px-4 py-1.5">
            <TransportRow label={t('voicePage.microphone')}>
              <span data-testid="voice-microphone">
                {in_call ? t(voice.muted ? 'voicePage.muted' : 'voicePage.live') : t('voicePage.idle')}
              </span>
            </TransportRow>
            <TransportRow label={t('voicePage.speaker')}>
              <span data-testid="voice-speaker">{t(voice.remoteStream ? 'voicePage.live' : 'voicePage.idle')}</span>
            </TransportRow>
            <TransportRow label={t('voicePage.events')}>
              <span data-testid="voice-events">
                <span className="font-mono">{voice.eventCount}</span>
                {voice.lastEventType !== null && ` · ${voice.lastEventType}`}
              </span>
            </TransportRow>
          </Card>
        </section>
      </div>
      <RemoteAudio stream={voice.remoteStream} />
    </div>
  )
}
