// General: language and launch at login.
import { useEffect, useState } from 'react'
import { useTranslation } from 'react-i18next'
import { type LanguagePreference, read_language_preference, set_language_preference } from '@/i18n'
import { invoke } from '@/lib/native'
import { PrefRow, Segmented } from './pref-row'

type OnOff = 'on' | 'off'

export function GeneralGroup() {
  const { t } = useTranslation()
  const [language, setLanguage] = useState<LanguagePreference>(read_language_preference)
  const [autostart, setAutostart] = useState<OnOff | null>(null)
  const [autostartNote, setAutostartNote] = useState('')
  useEffect(() => {
    let shown = true
    invoke<boolean>('autolaunch_is_enabled').then(
      (on) => shown && setAutostart(on === true ? 'on' : 'off'),
      () => {},
    )
    return () => {
      shown = false
    }
  }, [])

  const choose_language = (value: LanguagePreference) => {
    set_language_preference(value)
    setLanguage(value)
  }
  const choose_autostart = async (value: OnOff) => {
    try {
      await invoke('set_autolaunch', { enable: value === 'on' })
      setAutostart(value)
      setAutostartNote(value === 'on' ? 'shell.prefs.autostartDesc' : 'shell.prefs.autostartRemoved')
    } catch {
      // A refused change leaves the row as it was.
    }
  }

  return (
    <>
      <PrefRow label={t('shell.prefs.language')}>
        <Segmented
          label={t('shell.prefs.language')}
          value={language}
          onChange={choose_language}
          testId="pref-language"
          choices={[
            { value: 'system', label: t('shell.theme.system') },
            { value: 'zh', label: t('lang.zh') },
            { value: 'en', label: t('lang.en') },
          ]}
        />
      </PrefRow>
      <PrefRow label={t('shell.prefs.autostart')} description={autostart !== null && autostartNote !== '' ? t(autostartNote) : undefined}>
        {autostart === null ? undefined : (
          <Segmented
            label={t('shell.prefs.autostart')}
            value={autostart}
            onChange={choose_autostart}
            testId="pref-autostart"
            choices={[
              { value: 'off', label: t('shell.prefs.off') },
              { value: 'on', label: t('shell.prefs.on') },
            ]}
          />
        )}
      </PrefRow>
      <PrefRow label={t('preference.rows.workdir')} />
      <PrefRow label={t('preference.rows.windowClose')} />
    </>
  )
}
