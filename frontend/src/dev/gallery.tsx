// Development-only page showing every UI-kit component; the production build never includes it.
// Query: ?lang=zh|en&theme=light|dark (without theme the system appearance decides).
import { StrictMode, useState } from 'react'
import { createRoot } from 'react-dom/client'
import { useTranslation } from 'react-i18next'
import '@/styles/index.css'
import { AppProviders } from '@/app/providers'
import { Badge, type BadgeVariant } from '@/components/ui/badge'
import { Button, type ButtonSize, type ButtonVariant } from '@/components/ui/button'
import { Card } from '@/components/ui/card'
import { Dialog, DialogClose, DialogContent, DialogDescription, DialogFooter, DialogTitle, DialogTrigger } from '@/components/ui/dialog'
import { EmptyState } from '@/components/ui/empty-state'
import { QrCode } from '@/components/ui/qr-code'
import { SectionLabel } from '@/components/ui/section-label'
import { StatTile } from '@/components/ui/stat-tile'
import { type Status, StatusDot } from '@/components/ui/status-dot'
import { ViewHeader } from '@/components/ui/view-header'
import { Gauge, History, LayoutDashboard, LoaderCircle, Plus, Server, Settings, Smartphone, Trash2 } from '@/components/icons'
import { i18n } from '@/i18n'

const params = new URLSearchParams(window.location.search)
const lang = params.get('lang')
if (lang === 'zh' || lang === 'en') void i18n.changeLanguage(lang)
const theme = params.get('theme')
if (theme === 'light' || theme === 'dark') document.documentElement.classList.add(theme)

const GALLERY_QR_VALUE = 'http://192.168.1.20:8777/?code=428913'

const variants: ButtonVariant[] = ['default', 'brand', 'outline', 'ghost', 'destructive', 'link']
const sizes: ButtonSize[] = ['default', 'sm', 'xs']
const badges: BadgeVariant[] = ['brand', 'neutral', 'success', 'warning', 'destructive', 'outline']
const statuses: Status[] = ['ok', 'warn', 'error', 'brand', 'muted']

function Gallery() {
  const { t } = useTranslation()
  const [nav, setNav] = useState('overview')
  return (
    <div className="flex min-h-full flex-col bg-background text-foreground">
      <ViewHeader
        icon={<LayoutDashboard size={16} />}
        title={t('overview.title')}
        action={
          <Button variant="outline" size="sm">
            <Settings size={16} />
            {t('shell.footer.preferences')}
          </Button>
        }
      />
      <main className="grid gap-6 p-4 sm:grid-cols-2">
        <section data-testid="gallery-buttons">
          <SectionLabel label="Button" />
          <Card className="flex flex-col gap-2 p-3.5">
            {sizes.map((size) => (
              <div key={size} className="flex flex-wrap items-center gap-2">
                {variants.map((variant) => (
                  <Button key={variant} variant={variant} size={size}>
                    {variant === 'destructive' ? t('mcp.delete') : t('common.confirm')}
                  </Button>
                ))}
              </div>
            ))}
            <div className="flex flex-wrap items-center gap-2">
              <Button size="icon" variant="outline" aria-label={t('byok.addChannel')}>
                <Plus size={16} />
              </Button>
              <Button size="icon-sm" variant="ghost" aria-label={t('mcp.delete')}>
                <Trash2 size={16} />
              </Button>
              <Button size="icon-xs" variant="ghost" aria-label={t('common.loading')}>
                <LoaderCircle size={14} className="animate-spin" />
              </Button>
              <Button disabled>{t('models.testDisabled')}</Button>
              <Button variant="outline" role="checkbox" aria-checked="true">
                {t('shell.prefs.on')}
              </Button>
            </div>
            <nav className="flex flex-wrap gap-1">
              {['overview', 'history', 'software'].map((key) => (
                <Button key={key} variant="ghost" size="sm" aria-current={nav === key ? 'true' : undefined} onClick={() => setNav(key)}>
                  {t(`shell.nav.${key}`)}
                </Button>
              ))}
            </nav>
          </Card>
        </section>

        <section data-testid="gallery-badges">
          <SectionLabel label="Badge · StatusDot" action={<Button variant="link" size="xs">{t('overview.viewAll')}</Button>} />
          <Card className="flex flex-col gap-3 p-3.5">
            <div className="flex flex-wrap gap-2">
              {badges.map((variant) => (
                <Badge key={variant} variant={variant}>
                  {variant === 'success' ? t('activity.status.ok') : variant === 'destructive' ? t('activity.status.failed') : t('mcp.managedTag')}
                </Badge>
              ))}
            </div>
            <div className="flex items-center gap-4">
              {statuses.map((status) => (
                <span key={status} className="flex items-center gap-1.5 text-xs text-muted-foreground">
                  <StatusDot status={status} pulse={status === 'ok'} />
                  {status}
                </span>
              ))}
            </div>
          </Card>
        </section>

        <section className="grid gap-3 sm:grid-cols-2" data-testid="gallery-tiles">
          <StatTile
            icon={<Server size={14} />}
            label={t('overview.gatewayLabel')}
            value={t('shell.health.connectedOk')}
            sub={t('overview.heroSub', { count: 12 })}
            status="ok"
            action={<Button size="xs" variant="outline">{t('overview.selftest')}</Button>}
          />
          <StatTile icon={<Gauge size={14} />} label={t('overview.modelsLabel')} value={t('overview.modelsAvailable', { count: 12 })} />
          <StatTile
            icon={<Smartphone size={14} />}
            label={t('overview.lanTitle')}
            value={t('overview.lanStopped')}
            sub={t('overview.lanSub')}
            status="muted"
          />
          <StatTile icon={<History size={14} />} label={t('update.lastCheckedLabel')} value={t('update.agoMinutes', { n: 5 })} status="warn" />
        </section>

        <section data-testid="gallery-qr-section">
          <SectionLabel label={t('remotePage.accessUrl')} />
          <Card className="flex items-center gap-4 p-3.5">
            <span data-testid="gallery-qr" className="inline-block">
              <QrCode value={GALLERY_QR_VALUE} label={t('remotePage.accessUrl')} />
            </span>
            <div className="flex flex-col gap-1 text-sm">
              <span className="font-mono text-xs">{GALLERY_QR_VALUE}</span>
              <span className="text-muted-foreground">{t('remotePage.lanDesc')}</span>
            </div>
          </Card>
        </section>

        <section className="flex min-h-48 flex-col" data-testid="gallery-empty">
          <SectionLabel label="EmptyState" />
          <Card className="flex flex-1 flex-col">
            <EmptyState icon={<History size={24} />} label={t('history.empty')} />
          </Card>
        </section>

        <section data-testid="gallery-dialog">
          <SectionLabel label="Dialog" />
          <Card className="flex flex-col gap-2 p-3.5">
            <p className="m-0 text-sm">{t('codex.closeRequired')}</p>
            <Dialog>
              <DialogTrigger asChild>
                <Button variant="brand" className="self-start">
                  {t('software.cleanupBtn')}
                </Button>
              </DialogTrigger>
              <DialogContent>
                <DialogTitle>{t('software.cleanupSection')}</DialogTitle>
                <DialogDescription>{t('codex.cleanupConfirm')}</DialogDescription>
                <DialogFooter>
                  <DialogClose asChild>
                    <Button variant="outline">{t('common.cancel')}</Button>
                  </DialogClose>
                  <Button variant="destructive">{t('common.confirm')}</Button>
                </DialogFooter>
              </DialogContent>
            </Dialog>
          </Card>
        </section>
      </main>
    </div>
  )
}

const root = document.getElementById('root')
if (root) {
  createRoot(root).render(
    <StrictMode>
      <AppProviders>
        <Gallery />
      </AppProviders>
    </StrictMode>,
  )
}
