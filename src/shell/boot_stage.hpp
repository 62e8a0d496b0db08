// boot_stage.hpp — where the window code reports its start-up stages.
// The start-up log lives with the diagnostics; the app plugs its writer in here once, before the window
// is built, so the shell does not depend on it.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

namespace quarn::shell {

using BootStageSink = std::function<void(std::string_view stage, std::optional<std::string_view> detail)>;

void set_boot_stage_sink(BootStageSink sink);
// Does nothing before a sink is set.
void report_boot_stage(std::string_view stage, std::optional<std::string_view> detail = std::nullopt);

// The window-layer word: the detail of "window-build-failed", also on the start-up log's detail list.
inline constexpr std::string_view window_layer_word = "webkitgtk";

}  // namespace quarn::shell
