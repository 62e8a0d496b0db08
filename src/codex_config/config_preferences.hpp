// config_preferences.hpp — what an existing config.toml says about the user's model and effort, and the
// gateway token our provider block carries. None of them fails: any problem is "none".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::codex_config {

// The top-level `model`, dotted, when one of the offered ids is the same model.
std::optional<std::string> configured_model_preference(std::string_view config_text,
                                                       const std::vector<std::string>& offered);

// The top-level `model_reasoning_effort` when it is one of the efforts a preference may hold.
std::optional<std::string> configured_reasoning_preference(std::string_view config_text);

// The first bearer token line of the managed provider section, read as a JSON string literal.
std::optional<std::string> bearer_token_in(std::string_view config_text);

// bearer_token_in of config.toml in the Codex home.
std::optional<std::string> read_config_bearer_token();

}  // namespace quarn::codex_config
