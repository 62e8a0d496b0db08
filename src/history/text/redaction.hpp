// redaction.hpp — the one routine that prepares a free text for a log line or anything leaving the process.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarn::history {

inline constexpr std::string_view redacted_value = "<redacted>";
inline constexpr std::string_view redacted_url = "<redacted-url>";
inline constexpr std::size_t diagnostic_text_max_chars = 2000;

// One line (CR and LF become spaces); bearer and basic credentials, the values of token, key, password,
// cookie, code and similar assignments, JWTs and "sk-" keys replaced by "<redacted>"; every http(s)
// address reduced by sanitize_endpoint (or "<redacted-url>"); cut to 2000 characters. Invalid UTF-8 is
// repaired first. Stateless and total; applying it to its own output changes nothing.
std::string sanitize_diagnostic_text(std::string_view text);

// Whether a key's name says that its value is a secret (the keys whose values the routine masks).
bool is_secret_key_name(std::string_view key);

}  // namespace quarn::history
