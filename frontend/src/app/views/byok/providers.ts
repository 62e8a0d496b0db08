// The four providers a bring-your-own-key channel can point at, in the order the form lists them. Their base
// URLs come from the build settings, so they always equal what the native side writes for the same provider.
import { byok_hosts, byok_zai_label } from '@/lib/settings'
import type { Tier } from '@/lib/tier'

export type ByokProviderId = 'openai' | 'deepseek' | 'glm' | 'zai'
export type ByokRoute = 'direct' | 'gateway'

export interface ByokProvider {
  id: ByokProviderId
  label: string
  baseUrl: string
  defaultModels: readonly string[]
}

export const byok_providers: readonly ByokProvider[] = [
  { id: 'openai', label: 'OpenAI', baseUrl: `https://${byok_hosts.openai}/v1`, defaultModels: [] },
  {
    id: 'deepseek',
    label: 'DeepSeek',
    baseUrl: `https://${byok_hosts.deepseek}`,
    defaultModels: ['deepseek-v4-flash', 'deepseek-v4-pro', 'deepseek-v4-flash-vision-exp'],
  },
  { id: 'glm', label: '智谱 GLM', baseUrl: `https://${byok_hosts.glm}/api/v1`, defaultModels: ['glm-5.3', 'glm-5-turbo'] },
  { id: 'zai', label: byok_zai_label, baseUrl: `https://${byok_hosts.zai}/api/v1`, defaultModels: [] },
]

export function is_provider_id(value: unknown): value is ByokProviderId {
  return byok_providers.some((p) => p.id === value)
}

/** The provider of `id`; anything unknown is OpenAI. */
export function provider_of(id: unknown): ByokProvider {
  return byok_providers.find((p) => p.id === id) ?? byok_providers[0]
}

export type ByokPlan = Tier | null

/** The route a plan forces: basic always talks to the provider, team always through the gateway; pro chooses. */
export function forced_route(plan: ByokPlan): ByokRoute | null {
  if (plan === 'basic') return 'direct'
  if (plan === 'team') return 'gateway'
  return null
}

/** The routes the form offers for a plan. */
export function offered_routes(plan: ByokPlan): ByokRoute[] {
  if (plan === 'basic') return ['direct']
  if (plan === 'pro') return ['direct', 'gateway']
  return []
}

/** Only the personal plans edit their channels here; team channels are the workspace admin's. */
export function is_editable_plan(plan: ByokPlan): plan is 'basic' | 'pro' {
  return plan === 'basic' || plan === 'pro'
}
