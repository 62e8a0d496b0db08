import { act, fireEvent, screen } from '@testing-library/react'
import { describe, expect, it } from 'vitest'
import { initial_dashboard } from '@/app/dashboard/dashboard-data'
import { map_profile } from '@/app/dashboard/profile-mapping'
import { QuotaCard } from '@/app/quota/quota-card'
import { type QuotaInputs, quota_card_model } from '@/app/quota/quota-model'
import { extend_fake_native, framework_fakes, framework_state, install_fake_native } from '../fake-native'
import { renderPage } from '../support/render-page'

const base: QuotaInputs = {
  tier: 'pro',
  used: 0,
  quota: 50,
  balance: null,
  period: '2026-12',
  workspaceKind: 'personal',
  poolStatus: null,
  poolIsOwner: false,
  poolOwnerEmail: null,
}

describe('quota card model', () => {
  it.each<[string, Partial<QuotaInputs>, Record<string, unknown>]>([
    ['no tier: nothing', { tier: '' }, { kind: 'none' }],
    ['no tier wins over an organisation workspace', { tier: '', workspaceKind: 'team' }, { kind: 'none' }],
    ['pro without quota or balance', { quota: 0 }, { kind: 'unavailable' }],
    ['pro without quota but with a balance', { quota: 0, balance: 3 }, { kind: 'credits', percent: 0, remaining: 3 }],
    ['45 of 50: 90 %, destructive', { used: 45 }, { kind: 'credits', percent: 90, tone: 'destructive', remaining: 5 }],
    ['40.05 of 50: just above 80 %, destructive', { used: 40.05 }, { kind: 'credits', tone: 'destructive' }],
    ['40 of 50: 80 %, still the warning', { used: 40 }, { kind: 'credits', percent: 80, tone: 'warning' }],
    ['30 of 50: 60 %, warning', { used: 30 }, { kind: 'credits', percent: 60, tone: 'warning' }],
    ['29.5 of 50: below 60 %, brand', { used: 29.5 }, { kind: 'credits', tone: 'brand' }],
    ['over the quota: the bar stops at 100 %, nothing left', { used: 70 }, { kind: 'credits', percent: 100, remaining: 0 }],
    ['the balance is the remaining amount even above quota − used', { used: 10, balance: 120 }, { kind: 'credits', remaining: 120 }],
    ['a balance below zero leaves nothing', { used: 10, balance: -4 }, { kind: 'credits', remaining: 0 }],
    ['tier Team in any case: credits', { tier: 'TEAM', used: 5 }, { kind: 'credits', percent: 10 }],
    ['tier basic: the basic card', { tier: 'basic' }, { kind: 'basic', link: { label: 'shell.quota.upgrade', path: '/workspace/billing?intent=pro&utm=client_menu' } }],
    ['an unknown tier: the basic card', { tier: 'free' }, { kind: 'basic' }],
  ])('%s', (_, given, expected) => {
    expect(quota_card_model({ ...base, ...given })).toMatchObject(expected)
  })

  it.each<[string, Partial<QuotaInputs>, Record<string, unknown>]>([
    [
      'exhausted, for the pool owner: top up the organisation',
      { workspaceKind: 'Enterprise', tier: 'basic', poolStatus: 'exhausted', poolIsOwner: true, poolOwnerEmail: 'own@x.example' },
      { heading: 'shell.quota.orgExhausted', destructive: true, ownerEmail: 'own@x.example', link: { label: 'shell.quota.orgTopup', path: '/workspace/billing?utm=client_menu' } },
    ],
    [
      'exhausted, for a member: contact the admin',
      { workspaceKind: 'team', poolStatus: 'exhausted', poolOwnerEmail: '' },
      { destructive: true, ownerEmail: null, link: { label: 'shell.quota.contactAdmin', path: '/workspace/settings?utm=client_menu' } },
    ],
    [
      'unavailable',
      { workspaceKind: 'team', poolStatus: 'unavailable', poolIsOwner: true },
      { heading: 'shell.quota.orgUnavailable', note: 'shell.quota.orgUnavailableNote', destructive: false, link: { label: 'shell.quota.viewWorkspace' } },
    ],
    [
      'any other status',
      { workspaceKind: 'ENTERPRISE', tier: 'pro', poolStatus: 'ok' },
      { heading: 'shell.quota.orgLabel', note: 'shell.quota.orgNote', link: { path: '/workspace/settings?utm=client_menu' } },
    ],
  ])('organisation card: %s', (_, given, expected) => {
    expect(quota_card_model({ ...base, ...given })).toMatchObject({ kind: 'org', ...expected })
  })
})

describe('QuotaCard', () => {
  function fake() {
    return extend_fake_native(
      install_fake_native(window, { console_auth_url: (args) => `https://admin.quarn.example/once?next=${String(args.next)}` }),
      [{ extension: framework_fakes }],
    )
  }

  it('draws the credits bar at its width and colour, and opens the console pages it names', async () => {
    const native = fake()
    renderPage(<QuotaCard {...base} used={45} />, { native, language: 'en' })
    const bar = screen.getByTestId('account-quota-bar')
    expect(bar.style.width).toBe('90%')
    expect(bar.dataset.tone).toBe('destructive')
    expect(screen.getByTestId('account-quota-remaining').textContent).toBe('$5.0 left')
    expect(screen.getByTestId('account-quota').textContent).toContain('45.0 / 50 used')
    await act(async () => fireEvent.click(screen.getByTestId('account-quota-link')))
    await act(async () => fireEvent.click(screen.getByTestId('account-open-console')))
    await act(async () => fireEvent.click(screen.getByTestId('account-manage-billing')))
    expect(native.callsOf('console_auth_url').map((c) => c.args.next)).toEqual([
      '/workspace/billing?utm=client_menu',
      '/workspace?utm=client_menu',
      '/workspace/billing?utm=client_billing',
    ])
    expect(framework_state(native).opened).toHaveLength(3)
    expect(screen.getByTestId('account-open-console').title).toContain('admin.quarn.example')
  })

  it('shows the owner e-mail after the exhausted note, and ignores a console failure', async () => {
    const native = extend_fake_native(install_fake_native(window, { console_auth_url: { error: 'no access token' } }), [{ extension: framework_fakes }])
    renderPage(<QuotaCard {...base} workspaceKind="team" poolStatus="exhausted" poolOwnerEmail="boss@x.example" />, { native })
    const card = screen.getByTestId('account-quota-org')
    expect(card.textContent).toContain('组织额度已用尽')
    expect(card.textContent).toContain(' · boss@x.example')
    await act(async () => fireEvent.click(screen.getByTestId('account-quota-link')))
    expect(framework_state(native).opened).toEqual([])
    expect(screen.getByTestId('account-quota-org')).toBeTruthy()
  })

  it('renders nothing without a tier', () => {
    const { container } = renderPage(<QuotaCard {...base} tier="" />)
    expect(container.textContent).toBe('')
  })
})

describe('quota card from a profile', () => {
  it.each([
    ['without a balance: what is left of the quota', {}, '$40.0 left'],
    ['with a balance: the balance', { balance_micros: 7_500_000 }, '$7.5 left'],
  ])('%s', (_, extra, left) => {
    const billing = { subscription_quota_micros: 50_000_000, subscription_used_micros: 10_000_000, ...extra }
    const { usage } = map_profile(initial_dashboard([]), { email: 'a@x.example', plan: 'pro', billing }, null)
    renderPage(<QuotaCard {...base} used={usage.used} quota={usage.quota} balance={usage.balance} />, { language: 'en' })
    expect(screen.getByTestId('account-quota').textContent).toContain(left)
  })
})
