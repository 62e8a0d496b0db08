import { cleanup } from '@testing-library/react'
import { afterEach } from 'vitest'
import { acknowledge_all_messages } from '@/app/message/show-message'

afterEach(() => {
  // Node-environment files (artwork checks) have no page to reset.
  if (typeof window === 'undefined') return
  cleanup()
  acknowledge_all_messages()
  window.localStorage.clear()
  window.sessionStorage.clear()
  delete window.__QUARN_IPC__
  delete (window as { __fakeNative?: unknown }).__fakeNative
  document.documentElement.className = ''
})
