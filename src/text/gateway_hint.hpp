// gateway_hint.hpp — one line that tells a person what a failed gateway request most likely means.
#pragma once

#include <string_view>

namespace quarn::history {

// The first hint whose words the error text holds (compared after full lower-casing): an invalid token
// or API key, the chat-completions endpoint where the Responses endpoint was due, a model name the
// gateway has no channel for; else the pointer to the raw error below. English when `english`.
std::string_view classify_gateway_error(std::string_view error_text, bool english);

}  // namespace quarn::history
