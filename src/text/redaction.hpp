// redaction.hpp — the one routine that prepares a free text for a log line or anything leaving the process.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarn::history {

inline constexpr std::string_view redacted_value = "<redacted>";
inline constexpr std::string_view redacted_url = "<redacted-url>";
inline constexpr std::size_t diagnostic_text_max_chars = 2000;

// One line (CR and LF become spaces), with "<redacted>" for: the credential after Bearer, Basic, Digest
// or Token; the whole value of an authorization header and every cookie pair; the value, of any JSON
// type, under a secret-named key; the value after "token=" or "api_key="; the user information of any
// "scheme://user:pass@" address; JWTs and "sk-" keys, also glued to a word. Every http(s) address is
// then reduced by sanitize_endpoint (or "<redacted-url>"), and the result cut to 2000 characters.
// Invalid UTF-8 is repaired first. Stateless, total and linear; its own output comes back unchanged.
std::string sanitize_diagnostic_text(std::string_view text);

// Whether a key's name says that its value is a secret: one of its words (split at "_", "-", ".",
// blanks and case changes) is token, secret, password, passwd, pwd, credential, signature, cookie,
// authorization or apikey (plurals too, but "tokens"), or "api"/"private" before "key"; or the whole
// name is code, otp, auth, access or refresh. Never when the last word is a count or status
// ("max_tokens", "token_count", "status_code", "error_code", "exit_code").
bool is_secret_key_name(std::string_view key);

// Every occurrence of a secret the caller holds, whatever stands around it (a peer echoing a token
// as a bare word), becomes "<redacted>". Secrets shorter than 8 characters are left: too likely to
// be ordinary words.
void mask_held_secret(std::string& text, std::string_view secret);

}  // namespace quarn::history
