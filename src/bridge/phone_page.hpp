// phone_page.hpp — the page a phone gets from the local bridge: one self-contained HTML document.
// Kept as phone_page.html beside this header and compiled in; it asks for the pairing code (or takes
// it from the link's `code`), then polls the conversation and sends messages with the code as x-pair.
#pragma once

#include <string_view>

namespace quarn::bridge {

extern const std::string_view phone_page;

}  // namespace quarn::bridge
