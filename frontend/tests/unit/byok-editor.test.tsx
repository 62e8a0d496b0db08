import { act, fireEvent, screen, within } from '@testing-library/react'
import { describe, expect, it } from 'vitest'
import { DashboardContext } from '@/app/dashboard/contexts'
import { initial_dashboard } from '@/app/dashboard/dashboard-data'
import { ByokChannelEditor } from '@/app/views/byok/byok-channel-editor'
import type { ByokPlan } from '@/app/views/byok/providers'
import { install_fake_native } from '../fake-native'
import { renderPage } from '../support/render-page'

function deferred<T>() {
  let resolve!: (value: T) => void
  const promise = new Promise<T>((r) => {
    resolve = r
  })
  return { promise, resolve }
}

const two = [
  { id: 'ch-a', name: 'A', provider: 'openai', api_key: 'sk-a', models: ['m'], path: 'direct', priority: 0, fallback_enabled: true },
  { id: 'ch-b', name: 'B', provider: 'openai', api_key: 'sk-b', models: ['m'], path: 'direct', priority: 1 },
]

const stored = (id: string) => [{ id, name: id, provider: 'openai', api_key: 'sk-x', models: ['m'], path: 'direct', priority: 0 }]

function editor(plan: ByokPlan | undefined, tier = '') {
  const data = initial_dashboard([])
  return (
    <DashboardContext.Provider value={{ ...data, account: { ...data.account, tier } }}>
      <ByokChannelEditor plan={plan} />
    </DashboardContext.Provider>
  )
}

describe('channel editor loading', () => {
  it.each([
    ['the old answer comes last', ['pro', 'basic']],
    ['the old answer comes first', ['basic', 'pro']],
  ] as const)('drops the list of a plan that changed meanwhile (%s)', async (_, order) => {
    const answers = { pro: deferred<unknown>(), basic: deferred<unknown>() }
    const native = install_fake_native(window, { list_byok_channels: (args) => answers[args.plan as 'pro' | 'basic'].promise })
    const view = renderPage(editor('pro'), { native })
    view.rerender(editor('basic'))
    for (const plan of order) {
      await act(async () => answers[plan].resolve(stored(`from-${plan}`)))
    }
    expect(screen.getByTestId('byok-channel-from-basic')).toBeTruthy()
    expect(screen.queryByTestId('byok-channel-from-pro')).toBeNull()
  })

  it('takes the plan from the account tier and reloads when the tier changes', async () => {
    const native = install_fake_native(window, { list_byok_channels: (args) => stored(`from-${String(args.plan)}`) })
    const view = renderPage(editor(undefined, ' Pro '), { native })
    await screen.findByTestId('byok-channel-from-pro')
    view.rerender(editor(undefined, 'Enterprise'))
    expect(screen.getByTestId('byok-team-readonly')).toBeTruthy()
    view.rerender(editor(undefined, 'basic'))
    await screen.findByTestId('byok-channel-from-basic')
    expect(native.callsOf('list_byok_channels').map((c) => c.args.plan)).toEqual(['pro', 'basic'])
  })
})

// Every control that changes the edited list, row by row, then add and save.
function edit_controls() {
  const rows = ['ch-a', 'ch-b'].flatMap((id) => {
    const row = within(screen.getByTestId(`byok-channel-${id}`))
    return [...row.getAllByRole('button'), row.getByRole('checkbox')]
  })
  return [...rows, screen.getByTestId('byok-add-channel')]
}

const disabled = (el: HTMLElement) => (el as HTMLButtonElement | HTMLInputElement).disabled

describe('channel editor while an answer is awaited', () => {
  it('offers neither add nor save until the stored list arrives, so an early channel is not overwritten', async () => {
    const list = deferred<unknown>()
    renderPage(editor('pro'), { native: install_fake_native(window, { list_byok_channels: () => list.promise }) })
    expect(disabled(screen.getByTestId('byok-add-channel'))).toBe(true)
    expect(disabled(screen.getByTestId('byok-save'))).toBe(true)
    await act(async () => list.resolve(two))
    expect(disabled(screen.getByTestId('byok-add-channel'))).toBe(false)
    expect(disabled(screen.getByTestId('byok-save'))).toBe(false)
  })

  it('locks every edit while a save runs, so no edit is lost to the saved answer', async () => {
    const save = deferred<unknown>()
    const native = install_fake_native(window, {
      list_byok_channels: { result: two },
      save_byok_channels: () => save.promise,
      apply_byok_channels: { result: { models_written: 1 } },
    })
    renderPage(editor('pro'), { native })
    await screen.findByTestId('byok-channel-ch-b')
    fireEvent.click(screen.getByTestId('byok-add-channel'))
    fireEvent.click(screen.getByTestId('byok-save'))
    expect(disabled(screen.getByTestId('byok-save'))).toBe(true)
    expect(disabled(screen.getByTestId('byok-confirm-add'))).toBe(true)
    expect(edit_controls().filter((el) => !disabled(el))).toEqual([])
    await act(async () => save.resolve(two))
    await screen.findByText('已保存（已应用 1 个模型）')
    expect(disabled(screen.getByTestId('byok-confirm-add'))).toBe(false)
    // Only the end buttons stay disabled: up on the first row, down on the last.
    expect(edit_controls().filter(disabled).map((el) => el.getAttribute('aria-label'))).toEqual(['上移', '下移'])
  })

  it('keeps save disabled after the stored list could not be read, so nothing is stored over it', async () => {
    const native = install_fake_native(window, { list_byok_channels: { error: 'keychain locked' } })
    renderPage(editor('pro'), { native })
    await screen.findByText('还没有 channel')
    expect(screen.getByTestId('byok-status').textContent).toBe('')
    expect(disabled(screen.getByTestId('byok-save'))).toBe(true)
    fireEvent.click(screen.getByTestId('byok-save'))
    expect(native.callsOf('save_byok_channels')).toEqual([])
  })
})
