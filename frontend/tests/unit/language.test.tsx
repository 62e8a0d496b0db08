import { act, screen } from '@testing-library/react'
import { useState } from 'react'
import { useTranslation } from 'react-i18next'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { Dialog, DialogContent, DialogTitle } from '@/components/ui/dialog'
import {
  current_language,
  i18n,
  pick_language,
  read_language_preference,
  set_language,
  set_language_preference,
  translate,
} from '@/i18n'
import { renderPage } from '../support/render-page'

function system_language(tag: string) {
  vi.spyOn(window.navigator, 'language', 'get').mockReturnValue(tag)
}

afterEach(() => {
  void i18n.changeLanguage('zh')
})

describe('pick_language', () => {
  it.each([
    ['zh-CN', 'zh'],
    ['zh-TW', 'zh'],
    ['ZH-hk', 'zh'],
    ['en-US', 'en'],
    ['ja', 'en'],
    ['', 'zh'],
  ])('follows a system language of %j when nothing is stored', (tag, expected) => {
    system_language(tag)
    expect(pick_language()).toBe(expected)
  })

  it('prefers the stored choice over the system', () => {
    system_language('zh-CN')
    window.localStorage.setItem('quarn_lang', 'en')
    expect(pick_language()).toBe('en')
    expect(read_language_preference()).toBe('en')
  })

  it('ignores a stored value other than zh or en', () => {
    system_language('en-GB')
    window.localStorage.setItem('quarn_lang', 'fr')
    expect(pick_language()).toBe('en')
    expect(read_language_preference()).toBe('system')
  })

  it('reads unreadable storage as nothing stored', () => {
    system_language('en-US')
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied')
    })
    expect(pick_language()).toBe('en')
    expect(read_language_preference()).toBe('system')
  })
})

describe('choosing the language', () => {
  it('stores the choice and switches at once', () => {
    set_language('en')
    expect(window.localStorage.getItem('quarn_lang')).toBe('en')
    expect(current_language()).toBe('en')
    expect(translate('common.cancel')).toBe('Cancel')
  })

  it('still switches when the choice cannot be stored', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota')
    })
    set_language('en')
    expect(current_language()).toBe('en')
  })

  it('going back to the system removes the stored choice and follows the system at once', () => {
    system_language('zh-CN')
    set_language('en')
    set_language_preference('system')
    expect(window.localStorage.getItem('quarn_lang')).toBeNull()
    expect(current_language()).toBe('zh')
    expect(read_language_preference()).toBe('system')
  })

  it('re-renders visible views, open dialogs included', () => {
    function View() {
      const { t } = useTranslation()
      const [open] = useState(true)
      return (
        <>
          <p>{t('shell.nav.overview')}</p>
          <Dialog open={open}>
            <DialogContent aria-describedby={undefined}>
              <DialogTitle>{t('preference.title')}</DialogTitle>
            </DialogContent>
          </Dialog>
        </>
      )
    }
    renderPage(<View />, { language: 'zh' })
    expect(screen.getByText('概览')).toBeTruthy()
    expect(screen.getByRole('dialog').textContent).toContain('偏好设置')
    act(() => set_language('en'))
    expect(screen.getByText('Overview')).toBeTruthy()
    expect(screen.getByRole('dialog').textContent).toContain('Preference')
  })
})

describe('translate', () => {
  it('fills placeholders in both languages', () => {
    void i18n.changeLanguage('zh')
    expect(translate('time.minAgo', { count: 5 })).toBe('5 分钟前')
    expect(translate('update.agoMinutes', { n: 5 })).toBe('5 分钟前')
    void i18n.changeLanguage('en')
    expect(translate('time.minAgo', { count: 5 })).toBe('5 min ago')
    expect(translate('update.agoMinutes', { n: 5 })).toBe('5 min ago')
  })

  it('fills every placeholder from the value of the same name, as plain text', () => {
    void i18n.changeLanguage('en')
    expect(translate('loggedIn.resyncDone', { workspace: '<b>Acme</b>', base: 'https://gw.example/v1', models: 3 })).toBe(
      'Config updated (workspace <b>Acme</b>, gateway https://gw.example/v1, 3 models). Sending should work now.',
    )
    expect(translate('common.failPrefix', { msg: 'a & b "c"' })).toBe('Failed: a & b "c"')
  })

  it('ignores values for a text without placeholders', () => {
    void i18n.changeLanguage('zh')
    expect(translate('common.cancel', { msg: 'x', count: 2 })).toBe('取消')
  })

  it('keeps a literal dollar sign before a placeholder', () => {
    void i18n.changeLanguage('zh')
    expect(translate('shell.quota.remaining', { value: '12.50' })).toBe('剩余 $12.50')
    void i18n.changeLanguage('en')
    expect(translate('shell.quota.remaining', { value: '12.50' })).toBe('$12.50 left')
  })

  it('shows the period of the used-this-period line in Chinese only', () => {
    const values = { period: '本月', used: '$3', quota: '$10' }
    void i18n.changeLanguage('zh')
    expect(translate('shell.quota.usedThisPeriod', values)).toBe('本月 $3 / $10')
    void i18n.changeLanguage('en')
    expect(translate('shell.quota.usedThisPeriod', values)).toBe('$3 / $10 used')
  })

  it('falls back to the Chinese text for a key missing in English', () => {
    i18n.addResource('zh', 'translation', 'testOnly.onlyChinese', '只有中文 {{n}}')
    try {
      void i18n.changeLanguage('en')
      expect(translate('testOnly.onlyChinese', { n: 1 })).toBe('只有中文 1')
    } finally {
      delete (i18n.store.data.zh.translation as Record<string, unknown>).testOnly
    }
  })
})
