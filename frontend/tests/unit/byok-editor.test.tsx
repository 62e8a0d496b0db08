import { act, screen } from '@testing-library/react'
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
