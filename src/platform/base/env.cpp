#include "platform/base/env.hpp"

#include <cstdlib>

#include "platform/base/utf8.hpp"

namespace quarn::env {

std::optional<std::string> text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !utf8::is_valid(value)) return std::nullopt;
    return std::string(value);
}


}  // namespace quarn::env
