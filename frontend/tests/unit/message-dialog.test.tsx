import { act, fireEvent, screen } from '@testing-library/react'
import { describe, expect, it } from 'vitest'
import { show_message } from '@/app/message/show-message'
import { renderPage } from '../support/render-page'

const settled = (promise: Promise<void>) => {
  let done = false
  void promise.then(() => {
    done = true
  })
  return () => done
}

describe('message dialog', () => {
  it('blocks the caller until OK, then shows the next queued message', async () => {
    renderPage(<p>page</p>, { language: 'en' })
    let first!: Promise<void>
    let second!: Promise<void>
    act(() => {
      first = show_message({ title: 'Update failed', message: 'disk full', tone: 'error' })
      second = show_message('Saved\r\nline two')
    })
    const first_done = settled(first)
    const second_done = settled(second)
    const dialog = screen.getByTestId('message-dialog')
    expect(dialog.getAttribute('aria-modal')).toBe('true')
    expect(dialog.getAttribute('role')).toBe('alertdialog')
    expect(screen.getByRole('alertdialog', { name: 'Update failed' })).toBe(dialog)
    expect(dialog.textContent).toContain('disk full')
    expect(screen.getAllByTestId('message-dialog')).toHaveLength(1)
    await act(async () => {})
    expect(first_done()).toBe(false)

    await act(async () => fireEvent.click(screen.getByTestId('message-dialog-ok')))
    expect(first_done()).toBe(true)
    expect(second_done()).toBe(false)
    // Without a title the message labels the dialog itself.
    expect(screen.getByRole('alertdialog', { name: 'Saved line two' })).toBeTruthy()
    expect(screen.getByTestId('message-dialog-ok').textContent).toBe('OK')

    await act(async () => fireEvent.keyDown(screen.getByTestId('message-dialog'), { key: 'Escape' }))
    expect(second_done()).toBe(true)
    expect(screen.queryByTestId('message-dialog')).toBeNull()
  })

  it('waits for the page to mount it when asked before', async () => {
    const shown = show_message('早')
    const done = settled(shown)
    renderPage(<p>page</p>)
    expect(screen.getByTestId('message-dialog').textContent).toContain('早')
    expect(screen.getByTestId('message-dialog-ok').textContent).toBe('确定')
    await act(async () => fireEvent.click(screen.getByTestId('message-dialog-ok')))
    expect(done()).toBe(true)
  })
})
