// desktop_pass.hpp — making Codex show its conversations with the commands it ran.
#pragma once

#include <string>
#include <string_view>

namespace quarn::codex_config {

inline constexpr std::string_view desktop_detail_line = R"(conversationDetailMode = "STEPS_COMMANDS")";

// Sets `conversationDetailMode` of every [desktop] table to "STEPS_COMMANDS" where it is missing or
// reads "STEPS_PROSE", and appends a [desktop] table when the text has none. Other values stay.
std::string desktop_pass(std::string_view text);

}  // namespace quarn::codex_config
