// The Remote view: the LAN bridge a phone on the same Wi-Fi drives Codex through, and the cloud relay's state.
import { useTranslation } from 'react-i18next'
import type { ViewKey } from '@/app/shell/navigation'
import { Cloud, LoaderCircle, QrCodeIcon, Smartphone, Terminal, TriangleAlert, Wifi } from '@/components/icons'
import { Badge } from '@/components/ui/badge'
import { Button } from '@/components/ui/button'
import { Card } from '@/components/ui/card'
import { QrCode } from '@/components/ui/qr-code'
import { SectionLabel } from '@/components/ui/section-label'
import { StatusDot } from '@/components/ui/status-dot'
import { ViewHeader } from '@/components/ui/view-header'
import type { BridgeView } from './bridge-native'
import { qr_payload, start_failure_text, start_needs_codex } from './bridge-text'
import { useBridge } from './use-bridge'

function copy_text(text: string): void {
  try {
    navigator.clipboard.writeText(text).catch(() => {})
  } catch {
    // No clipboard here; the address stays readable on screen.
  }
}

function RunningBody({ bridge }: { bridge: BridgeView }) {
  const { t } = useTranslation()
  return (
    <div className="space-y-3">
      {!bridge.cdp && (
        <div data-testid="lan-cdp-warn" className="flex items-center gap-2 rounded-lg bg-warning/10 px-3 py-2 text-sm text-warning">
          <TriangleAlert className="size-4 shrink-0" aria-hidden />
          {t('remotePage.cdpWarnBar')}
        </div>
      )}
      <div className="flex items-center gap-4">
        <div data-testid="lan-qr" className="shrink-0 rounded-lg bg-card">
          <QrCode value={qr_payload(bridge.lanUrl, bridge.pairCode)} size={144} label={t('remotePage.lanTitle')} />
        </div>
        <div className="min-w-0 flex-1 space-y-3">
          <button
            type="button"
            data-testid="lan-url"
            title={t('remotePage.copyUrl')}
            aria-label={`${t('remotePage.accessUrl')}: ${bridge.lanUrl}. ${t('remotePage.copyUrl')}`}
            onClick={() => copy_text(bridge.lanUrl)}
            className="block w-full min-w-0 cursor-pointer rounded-lg border border-border px-3 py-2 text-left hover:bg-muted"
          >
            <span className="block text-xs text-muted-foreground">{t('remotePage.accessUrl')}</span>
            <span className="block truncate font-mono text-sm">{bridge.lanUrl}</span>
          </button>
          <div className="px-3">
            <span className="flex items-center gap-1 text-xs text-muted-foreground">
              <QrCodeIcon className="size-3.5" aria-hidden />
              {t('remotePage.pairCode')}
            </span>
            <span data-testid="lan-pair-code" className="block font-mono text-2xl font-semibold tracking-[0.3em]">
              {bridge.pairCode}
            </span>
          </div>
        </div>
      </div>
    </div>
  )
}

export function RemoteView({ onNavigate }: { onNavigate: (key: ViewKey) => void }) {
  const { t } = useTranslation()
  const { bridge, cloud, busy, startError, start, stop } = useBridge()

  let body
  if (busy) {
    body = (
      <div data-testid="lan-busy" className="flex items-center gap-2 py-6 text-sm text-muted-foreground">
        <LoaderCircle className="size-4 animate-spin" aria-hidden />
        {t(busy === 'starting' ? 'remotePage.starting' : 'remotePage.stopping')}
      </div>
    )
  } else if (bridge.lan) {
    body = <RunningBody bridge={bridge} />
  } else {
    body = (
      <div data-testid="lan-start-prompt" className="flex flex-col items-center gap-2 py-4 text-center">
        <Smartphone className="size-10 text-muted-foreground" aria-hidden />
        <p className="m-0 text-sm font-medium">{t('remotePage.startPromptTitle')}</p>
        <p className="m-0 max-w-md text-sm text-muted-foreground">{t('remotePage.startPromptBody')}</p>
        <Button data-testid="lan-start-cta" variant={startError ? 'outline' : 'brand'} onClick={() => void start()}>
          {t('remotePage.startCta')}
        </Button>
        <p className="m-0 text-xs text-muted-foreground">{t(bridge.cdp ? 'remotePage.startPrereq' : 'remotePage.startWillRestart')}</p>
      </div>
    )
  }

  return (
    <div className="flex h-full flex-col">
      <ViewHeader icon={<Smartphone className="size-4" aria-hidden />} title={t('remotePage.title')} />
      <div className="flex-1 space-y-5 overflow-y-auto p-4">
        <section>
          <SectionLabel label={t('remotePage.lanSection')} />
          <Card className="space-y-3 p-4">
            <div className="flex items-start gap-3">
              <Wifi className="mt-0.5 size-4 shrink-0 text-muted-foreground" aria-hidden />
              <div className="min-w-0 flex-1">
                <div className="flex items-center gap-2">
                  <h2 className="m-0 text-sm font-medium">{t('remotePage.lanTitle')}</h2>
                  <Badge variant={bridge.lan ? 'success' : 'neutral'}>{t(bridge.lan ? 'remotePage.running' : 'remotePage.notStarted')}</Badge>
                </div>
                <p className="m-0 mt-1 text-sm text-muted-foreground">{t('remotePage.lanDesc')}</p>
              </div>
              {bridge.lan && (
                <Button variant="outline" size="sm" data-testid="lan-stop" disabled={busy !== null} onClick={() => void stop()}>
                  {t(busy === 'stopping' ? 'remotePage.stopping' : 'remotePage.stop')}
                </Button>
              )}
            </div>
            {body}
            {startError !== null && !bridge.lan && !busy && (
              <div className="space-y-2">
                <div role="alert" data-testid="lan-start-error" className="rounded-lg bg-destructive/10 px-3 py-2 text-sm text-destructive">
                  {start_failure_text(startError)}
                </div>
                {start_needs_codex(startError) ? (
                  <Button variant="outline" size="sm" data-testid="lan-download-codex" onClick={() => onNavigate('software')}>
                    {t('remotePage.downloadStandalone')}
                  </Button>
                ) : (
                  <Button variant="outline" size="sm" data-testid="lan-retry" onClick={() => void start()}>
                    {t('remotePage.retry')}
                  </Button>
                )}
              </div>
            )}
            <div className="flex items-center gap-2 border-t border-border pt-3 text-xs text-muted-foreground">
              <Terminal className="size-3.5" aria-hidden />
              {t('remotePage.cdpLabel')}
              <StatusDot status={bridge.cdp ? 'ok' : 'error'} />
              <span data-testid="lan-cdp">{t(bridge.cdp ? 'remotePage.reachable' : 'remotePage.unreachable')}</span>
            </div>
          </Card>
        </section>

        <section>
          <SectionLabel
            label={
              <span className="flex items-center gap-2">
                {t('remotePage.cloudSection')}
                <Badge variant="brand">Pro</Badge>
              </span>
            }
          />
          <Card className="flex items-start gap-3 p-4">
            <Cloud className="mt-0.5 size-4 shrink-0 text-muted-foreground" aria-hidden />
            <div className="min-w-0 flex-1 space-y-1">
              <div className="flex items-center gap-2">
                <h2 className="m-0 text-sm font-medium">{t('remotePage.cloudTitle')}</h2>
                <Badge variant={cloud ? 'success' : 'neutral'}>{t(cloud ? 'remotePage.cloudConnected' : 'remotePage.cloudDisconnected')}</Badge>
              </div>
              <p className="m-0 text-sm text-muted-foreground">{t('remotePage.cloudDesc')}</p>
              <div className="flex gap-2 pt-2">
                {cloud ? (
                  <>
                    <Button variant="outline" size="sm" disabled>
                      {t('remotePage.phoneEntry')}
                    </Button>
                    <Button variant="outline" size="sm" disabled>
                      {t('remotePage.disconnect')}
                    </Button>
                  </>
                ) : (
                  <Button variant="outline" size="sm" disabled>
                    {t('remotePage.connect')}
                  </Button>
                )}
              </div>
            </div>
          </Card>
        </section>
      </div>
    </div>
  )
}
