import { cleanup } from '@testing-library/react'
import { afterEach } from 'vitest'

afterEach(() => {
  // Node-environment files (artwork checks) have no page to reset.
  if (typeof window === 'undefined') return
  cleanup()
  window.localStorage.clear()
  window.sessionStorage.clear()
  delete window.__QUARN_IPC__
  delete (window as { __fakeNative?: unknown }).__fakeNative
  document.documentElement.className = ''
})
