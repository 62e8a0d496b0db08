import { render } from '@testing-library/react'
import { StrictMode } from 'react'
import { afterEach, expect, it, vi } from 'vitest'
import { App } from '@/app/app'

afterEach(() => {
  delete window.__QUARN_BOOT__
})

it('reports root-committed once after the first commit', () => {
  const report = vi.fn()
  window.__QUARN_BOOT__ = { ready: vi.fn(), report }
  const { rerender } = render(
    <StrictMode>
      <App />
    </StrictMode>,
  )
  rerender(
    <StrictMode>
      <App />
    </StrictMode>,
  )
  expect(report.mock.calls).toEqual([['root-committed', null]])
})
