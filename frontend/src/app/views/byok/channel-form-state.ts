// The add-channel form: its fields, their reset, and the channel a confirmed form adds.
import { normalize_byok_channels, type PageByokChannel, split_models } from './channels'
import { type ByokPlan, type ByokProviderId, type ByokRoute, forced_route, provider_of } from './providers'

export interface ChannelForm {
  provider: ByokProviderId
  name: string
  apiKey: string
  /** The model ids as one comma-separated text. */
  models: string
  route: ByokRoute
}

export function default_models_text(provider: ByokProviderId): string {
  return provider_of(provider).defaultModels.join(', ')
}

/** Empty name and key, the provider's default models, the plan's route (direct when the plan leaves the choice). */
export function reset_form(provider: ByokProviderId, plan: ByokPlan): ChannelForm {
  return { provider, name: '', apiKey: '', models: default_models_text(provider), route: forced_route(plan) ?? 'direct' }
}

export function initial_form(plan: ByokPlan): ChannelForm {
  return reset_form('openai', plan)
}

/**
 * The list with the form's channel added last, or null when the form lacks a name, a model id, or (for a
 * direct route) an API key.
 */
export function add_from_form(
  channels: readonly PageByokChannel[],
  form: ChannelForm,
  plan: ByokPlan,
  id: string,
): PageByokChannel[] | null {
  const name = form.name.trim()
  const models = split_models(form.models)
  const apiKey = form.apiKey.trim()
  const route = forced_route(plan) ?? form.route
  if (name === '' || models.length === 0 || (route === 'direct' && apiKey === '')) return null
  const provider = provider_of(form.provider)
  const channel: PageByokChannel = {
    id,
    name,
    provider: provider.id,
    baseUrl: provider.baseUrl,
    apiKey,
    models,
    path: route,
    priority: channels.length,
    fallbackEnabled: true,
    enabled: true,
  }
  return normalize_byok_channels([...channels, channel], plan)
}
