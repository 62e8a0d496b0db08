// auth_stub.hpp — Codex's auth.json while the app has taken Codex over: an API-key login with a
// placeholder key, so Codex uses no login of its own and talks to the gateway with the provider's token.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::codex_config {

// The stub's bytes: OPENAI_API_KEY, last_refresh and tokens, sorted, two-space indent, no final LF.
std::string auth_stub_text();

// Replaces auth.json with the stub (mode 0600) whatever it held.
[[nodiscard]] Result<void> write_auth_stub();

// A JSON object whose OPENAI_API_KEY is a string and whose tokens is present and null. The key is not
// compared, so a stub of another build counts too.
bool is_auth_stub(std::string_view auth_json_text);

}  // namespace quarn::codex_config
