// error_field.hpp — retry counts and error members of Codex session records, read for a person.
// Pure and total: what cannot be found is absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/json.hpp"

namespace quarn::history {

// The count an error text names after "retry" or "attempt" ("retry 2/5", "attempt=3", "Retry #4)"): the
// keyword as a word of its own, then blanks, "#", ":" or "=", a count above 0 that fits 32 bits, an
// optional total not below it, and an end of sentence rather than more of a number ("3.5s", "3:00",
// "3rd" are no counts). A usable "retry" anywhere wins over an earlier "attempt".
std::optional<std::uint32_t> extract_retry_attempt(std::string_view text);

// The leading ASCII digits of `text` as a count above 0 that fits 32 bits, with the text after them.
std::optional<std::pair<std::uint32_t, std::string_view>> positive_count_prefix(std::string_view text);

struct ErrorFieldDiagnostic {
    std::string text{};                      // one redacted line
    std::optional<std::uint32_t> attempt{};  // only from a text error
};

// A session record's `error` member as one redacted line: a text as it stands; an object by its
// "message", else its "error", else the compact JSON of its scalar code/status/type/id members, else
// "structured_error"; the gateway's request or response id appended when the text lacks it. None for
// null and for texts that are blank.
std::optional<ErrorFieldDiagnostic> error_field_diagnostic(const json::Map& value);

}  // namespace quarn::history
