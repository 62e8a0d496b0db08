import { cleanup } from '@testing-library/react'
import { afterEach } from 'vitest'

afterEach(() => {
  cleanup()
  window.localStorage.clear()
  window.sessionStorage.clear()
  delete window.__QUARN_IPC__
  delete (window as { __fakeNative?: unknown }).__fakeNative
  document.documentElement.className = ''
})
