// catalog_entry.hpp — one model's entry in Codex's model catalog.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.hpp"

namespace quarn::codex_config {

// The model id in full Unicode upper case, as the catalog shows it.
std::string model_display_name(std::string_view model_id);

// Every key Codex reads for a model; the default reasoning level is "high" whatever the levels are.
json::Map catalog_entry(std::string_view model_id, bool is_default, const std::vector<std::string>& levels);

}  // namespace quarn::codex_config
