import { act, fireEvent, screen } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { InstallCodexButton } from '@/app/codex/install-codex-button'
import { LaunchCodexButton } from '@/app/codex/launch-codex-button'
import { install_fake_native } from '../fake-native'
import { renderPage } from '../support/render-page'

describe('LaunchCodexButton', () => {
  beforeEach(() => {
    vi.useFakeTimers()
  })
  afterEach(() => {
    vi.useRealTimers()
  })

  it('starts one launch for two clicks within three seconds, and never the row around it', async () => {
    const native = install_fake_native(window, { launch_codex: { result: null } })
    const row = vi.fn()
    renderPage(
      <div onClick={row}>
        <LaunchCodexButton />
      </div>,
      { native, language: 'en' },
    )
    const button = screen.getByTestId('launch-codex')
    fireEvent.click(button)
    // (A browser sends no click at all to the disabled button; jsdom does, so only the first one counts.)
    expect(row).not.toHaveBeenCalled()
    fireEvent.click(button)
    await act(async () => vi.advanceTimersByTimeAsync(10))
    expect(button.textContent).toBe('Launching…')
    fireEvent.click(button)
    await act(async () => vi.advanceTimersByTimeAsync(2_900))
    fireEvent.click(button)
    expect(native.callsOf('launch_codex')).toHaveLength(1)
    await act(async () => vi.advanceTimersByTimeAsync(200))
    expect(button.textContent).toBe('Launch')
    fireEvent.click(button)
    expect(native.callsOf('launch_codex')).toHaveLength(2)
  })

  it('shows a failure as its hover text only', async () => {
    const text = '未找到已验证的 Codex/ChatGPT 应用（open 失败）—— 请确认已安装'
    const native = install_fake_native(window, { launch_codex: { error: text } })
    renderPage(<LaunchCodexButton />, { native })
    fireEvent.click(screen.getByTestId('launch-codex'))
    await act(async () => vi.advanceTimersByTimeAsync(3_100))
    const button = screen.getByTestId('launch-codex')
    expect(button.title).toBe(text)
    expect(button.textContent).toBe('启动')
    expect((button as HTMLButtonElement).disabled).toBe(false)
  })
})

describe('InstallCodexButton', () => {
  it('calls onInstall and keeps the click from the card around it', () => {
    const install = vi.fn()
    const card = vi.fn()
    renderPage(
      <div onClick={card}>
        <InstallCodexButton onInstall={install} testId="overview-download-codex" />
      </div>,
      { language: 'en' },
    )
    fireEvent.click(screen.getByTestId('overview-download-codex'))
    expect(install).toHaveBeenCalledTimes(1)
    expect(card).not.toHaveBeenCalled()
    expect(screen.getByTestId('overview-download-codex').textContent).toBe('Install')
  })
})
