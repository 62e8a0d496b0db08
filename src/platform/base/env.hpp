// env.hpp — reading environment variables as text.
#pragma once

#include <optional>
#include <string>

namespace quarn::env {

// The variable's value when it is set and valid UTF-8; none when unset or not text.
std::optional<std::string> text(const char* name);

}  // namespace quarn::env
