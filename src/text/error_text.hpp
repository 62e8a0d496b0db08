// error_text.hpp — facts read out of free-form error texts and JSON error objects.
// Pure and total: what cannot be found is absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/json.hpp"

namespace quarn::history {

// An HTTP status (100..599) named in an error text: after "http status", "status_code", "status code" or
// "http/" (the first digit run after the marker), else a bare status line such as "error: 503".
std::optional<std::uint16_t> extract_http_status(std::string_view text);

struct ProtocolIdentifier {
    std::string kind{};        // "request_id" or "response_id"
    std::string identifier{};  // 1 to 128 bytes of [A-Za-z0-9._:-]
};

// The gateway's request id, else its response id, of a JSON error object, looking into a nested `error`
// member when the object itself names neither.
std::optional<ProtocolIdentifier> protocol_identifier(const json::Map& value);

}  // namespace quarn::history
