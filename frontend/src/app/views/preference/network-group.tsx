// Network: the gateway the organisation set, read-only.
import { useTranslation } from 'react-i18next'
import { useDashboardData } from '@/app/dashboard/contexts'
import { PrefRow } from './pref-row'

export function NetworkGroup() {
  const { t } = useTranslation()
  const url = useDashboardData().gateway.baseUrl
  return (
    <>
      <PrefRow label={t('preference.rows.gatewayUrl')} description={t('preference.rows.gatewayUrlDesc')}>
        <span className="max-w-64 truncate font-mono text-xs" title={url || undefined} data-testid="pref-gateway-url">
          {url === '' ? '—' : url}
        </span>
      </PrefRow>
      <PrefRow label={t('preference.rows.proxy')} />
      <PrefRow label={t('preference.rows.timeout')} />
    </>
  )
}
