// provider_endpoint.hpp — which model provider served a recorded session, and the endpoint it used.
// Codex records the provider id in its session files but no address: the managed provider's address
// is the one the app wrote into Codex's config.toml, OpenAI's is its own (or config.toml's override).
// None of these fails; every problem gives none, or the built-in default for the managed provider.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/base/json.hpp"

namespace quarn::history {

inline constexpr std::string_view managed_provider_id = "quarn";

// model_provider, else model_provider_id, else thread_settings.model_provider_id: the first present key
// decides (a non-text value gives none). Trimmed, ASCII lower-cased, and only 1 to 64 bytes of ASCII
// letters, digits, ".", "-", "_".
std::optional<std::string> provider_from_payload(const json::Map& value);

// The first of base_url, endpoint, provider_url, api_base that is a text sanitize_endpoint reduces.
std::optional<std::string> endpoint_from_payload(const json::Map& value);

// The addresses Codex's config.toml names, read once for many events: the managed provider's
// base_url and the top-level openai_base_url, each already reduced (absent when missing or unusable);
// and the managed provider's bearer, which a failed call's error text may echo.
struct ConfiguredEndpoints {
    std::optional<std::string> managed{};
    std::optional<std::string> openai{};
    std::optional<std::string> managed_bearer{};
};
// config.toml of `codex_home` parsed once; a missing, unreadable or broken file gives neither.
ConfiguredEndpoints read_configured_endpoints(const std::filesystem::path& codex_home);

// A known endpoint as it stands; else, for the managed provider, config.toml's base_url or the default
// gateway; for "openai", config.toml's openai_base_url or OpenAI's public API; none for other providers.
std::optional<std::string> endpoint_for_provider(const std::optional<std::string>& provider,
                                                 const std::optional<std::string>& endpoint,
                                                 const ConfiguredEndpoints& configured);

// The same, reading config.toml of the Codex home only when a provider needs it.
std::optional<std::string> endpoint_for_provider(const std::optional<std::string>& provider,
                                                 const std::optional<std::string>& endpoint);

}  // namespace quarn::history
