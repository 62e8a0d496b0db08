// probe_selection.hpp — which model (and effort) the self-test's streaming request tries.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/gateway/selftest.hpp"

namespace quarn::history {

// The model config.toml prefers among the offered ones, else the default of the offered list, with
// the effort config.toml prefers; none without any model.
std::optional<SelftestProbeSelection> select_probe(std::string_view config_text,
                                                   const std::vector<std::string>& offered_models);

}  // namespace quarn::history
