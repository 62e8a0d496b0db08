// compiled_source.hpp — the source revision fixed into the app when it is built.
// Set with the CMake cache variable QUARN_COMPILED_SOURCE_SHA; the standard build leaves it empty and
// carries none.
#pragma once

#include <optional>
#include <string_view>

namespace quarn::history {

std::optional<std::string_view> compiled_source_sha();

}  // namespace quarn::history
