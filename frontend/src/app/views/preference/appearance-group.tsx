// Appearance: the colour theme.
import { useState } from 'react'
import { useTranslation } from 'react-i18next'
import { read_theme, set_theme, type Theme } from '@/lib/theme'
import { PrefRow, Segmented } from './pref-row'

export function AppearanceGroup() {
  const { t } = useTranslation()
  const [theme, setTheme] = useState<Theme>(read_theme)
  const choose = (value: Theme) => {
    set_theme(value)
    setTheme(value)
  }
  return (
    <>
      <PrefRow label={t('shell.prefs.theme')}>
        <Segmented
          label={t('shell.prefs.theme')}
          value={theme}
          onChange={choose}
          testId="pref-theme"
          choices={[
            { value: 'system', label: t('shell.theme.system') },
            { value: 'light', label: t('shell.theme.light') },
            { value: 'dark', label: t('shell.theme.dark') },
          ]}
        />
      </PrefRow>
      <PrefRow label={t('preference.rows.fontSize')} />
      <PrefRow label={t('preference.rows.cjkSpace')} />
    </>
  )
}
