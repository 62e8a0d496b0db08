// Privacy: whether the page sends error reports to the admin server.
import { useState } from 'react'
import { useTranslation } from 'react-i18next'
import { read_stored, storage_keys, write_stored } from '@/lib/storage'
import { PrefRow, Segmented } from './pref-row'

type OnOff = 'on' | 'off'

/** Only "1" turns reports on; anything else, "true" included, is off. */
export function error_reporting_on(): boolean {
  return read_stored(storage_keys.error_reporting) === '1'
}

export function PrivacyGroup() {
  const { t } = useTranslation()
  const [value, setValue] = useState<OnOff>(() => (error_reporting_on() ? 'on' : 'off'))
  const choose = (next: OnOff) => {
    write_stored(storage_keys.error_reporting, next === 'on' ? '1' : '0')
    setValue(next)
  }
  return (
    <>
      <PrefRow label={t('preference.rows.errorReport')} description={t('errReport.label')}>
        <Segmented
          label={t('preference.rows.errorReport')}
          value={value}
          onChange={choose}
          testId="pref-error-report"
          choices={[
            { value: 'off', label: t('shell.prefs.off') },
            { value: 'on', label: t('shell.prefs.on') },
          ]}
        />
      </PrefRow>
      <PrefRow label={t('preference.rows.telemetry')} />
      <PrefRow label={t('preference.rows.crashLogs')} />
    </>
  )
}
