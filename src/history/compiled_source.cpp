/*
 * Turns the build's revision macro into an optional, so callers see an unset revision as none,
 * never as empty text.
 */
#include "history/compiled_source.hpp"

#ifndef QUARN_COMPILED_SOURCE_SHA
#define QUARN_COMPILED_SOURCE_SHA ""
#endif

namespace quarn::history {

std::optional<std::string_view> compiled_source_sha() {
    constexpr std::string_view revision = QUARN_COMPILED_SOURCE_SHA;
    if (revision.empty()) return std::nullopt;
    return revision;
}

}  // namespace quarn::history
