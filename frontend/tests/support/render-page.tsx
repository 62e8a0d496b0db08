// Mounts part of the page the way the app does (providers, language) over a fake native bridge.
import { act, render, type RenderResult } from '@testing-library/react'
import type { ReactElement } from 'react'
import { AppProviders } from '@/app/providers'
import { i18n, type Language } from '@/i18n'
import { type CommandTable, type FakeNative, install_fake_native } from '../fake-native'

export interface RenderPageOptions {
  /** A fake made by the test, or a command table to make one from. */
  native?: FakeNative | CommandTable
  language?: Language
}

export function renderPage(ui: ReactElement, { native, language = 'zh' }: RenderPageOptions = {}): RenderResult & { native: FakeNative } {
  const fake = native && 'ipc' in native && 'calls' in native ? (native as FakeNative) : install_fake_native(window, (native as CommandTable) ?? {})
  if (window.__QUARN_IPC__ !== fake.ipc) window.__QUARN_IPC__ = fake.ipc
  act(() => {
    void i18n.changeLanguage(language)
  })
  return { ...render(<AppProviders>{ui}</AppProviders>), native: fake }
}
