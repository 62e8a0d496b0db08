// bundle.hpp — the plain-text diagnostic bundle a user copies or mails to support: machine and client,
// Codex's configuration lines, the local network, recent failures and a fresh connection self-test.
// No token, key or password reaches it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "diagnostics/network_section.hpp"

namespace quarn::history {

inline constexpr std::chrono::milliseconds bundle_limit{180'000};

// English when `lang` is exactly "en", else Chinese. Blocks on two tools, two name resolutions, two
// requests and the self-test, which gets what is left of `limit` (and no more than its own), so the
// bundle returns in about that time whatever the gateway does; never fails: whatever cannot be read
// shows its fallback text.
std::string build_diagnostic_bundle(std::string_view admin_url, std::string_view lang,
                                    const NetworkProbes& probes = build_network_probes(),
                                    std::chrono::milliseconds limit = bundle_limit);

}  // namespace quarn::history
