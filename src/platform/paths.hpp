// paths.hpp — the user's home folder and the Codex home folder.
// Read from the environment on every call (no caching); safe from any thread.
#pragma once

#include <filesystem>
#include <optional>

namespace quarn::shell {

// HOME exactly as set (an empty value is an empty path), else USERPROFILE, else none.
std::optional<std::filesystem::path> home();

// CODEX_HOME exactly as set (untrimmed) when it is not blank after trimming, else ".codex" in the home
// folder, else none.
std::optional<std::filesystem::path> codex_home();

// ~/.quarn, the app's own small files (preferences, markers); none without a home.
std::optional<std::filesystem::path> quarn_folder();

}  // namespace quarn::shell
