// launch_values.hpp — the values that acceptance fixtures read from the environment or the launch
// arguments. Private to this folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn::history {

// The variable's value when it is set, valid UTF-8 and not blank after trimming; used unchanged.
std::optional<std::string> env_nonempty(const char* name);

// env_nonempty(name), else the text after `prefix` in the first launch argument with that prefix when
// it is not blank; a blank first match is not passed over for a later one.
std::optional<std::string> usable_launch_value(const char* name, std::string_view prefix);

// The environment variable is exactly `expected`, byte for byte.
bool env_is_exactly(const char* name, std::string_view expected);

}  // namespace quarn::history
