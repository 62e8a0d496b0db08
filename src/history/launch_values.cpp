/*
 * Reads launch settings and treats blank ones as absent, so callers need only one fallback.
 */
#include "history/launch_values.hpp"

#include <cstdlib>

#include "platform/base/env.hpp"
#include "platform/base/launch_args.hpp"
#include "platform/base/unicode.hpp"

namespace quarn::history {
namespace {

// Trimming serves the test alone: " a " comes back with its spaces.
std::optional<std::string> not_blank(std::optional<std::string> value) {
    if (!value || unicode::trim(*value).empty()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> env_nonempty(const char* name) {
    return not_blank(env::text(name));
}

std::optional<std::string> usable_launch_value(const char* name, std::string_view prefix) {
    if (auto value = env_nonempty(name)) return value;
    return not_blank(launch_argument(prefix));
}

// Null is ruled out before the string_view is built; an empty variable matches only an empty
// `expected`.
bool env_is_exactly(const char* name, std::string_view expected) {
    const char* value = std::getenv(name);
    return value != nullptr && std::string_view(value) == expected;
}

}  // namespace quarn::history
