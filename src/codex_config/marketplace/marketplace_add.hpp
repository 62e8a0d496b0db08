// marketplace_add.hpp — handing a marketplace folder to Codex's own command line
// (`codex plugin marketplace add <folder>`), bounded in time because its callers hold the main thread.
#pragma once

#include <chrono>
#include <filesystem>

#include "platform/base/result.hpp"

namespace quarn::codex_config {

// Runs `cli` with an empty standard input and waits for its exit; its standard output is ignored.
// A run past `limit` is killed and fails like a non-zero exit, with the time-out named in the text.
[[nodiscard]] Result<void> run_marketplace_add(const std::filesystem::path& cli, const std::filesystem::path& folder,
                                               std::chrono::milliseconds limit);

}  // namespace quarn::codex_config
