// providers.hpp — the providers a member's own channel can use and their fixed API base URLs, built
// from one host setting per provider. Tests point a host at a loopback fake.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn::codex_config {

// "https://<host>" plus the provider's API path; none for a name that is not one of the providers.
std::optional<std::string> provider_base_url(std::string_view provider);

// Replaces the host setting of `provider` in this process; none: back to the build setting.
void set_provider_host(std::string_view provider, std::optional<std::string> host);

}  // namespace quarn::codex_config
