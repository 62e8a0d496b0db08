// session_migration.hpp — moving sessions that Codex recorded before the take-over to the managed
// provider, so that resuming them goes to the organisation's gateway.
// Each session file is rewritten through a temporary sibling and a rename, never in place, and its
// thread row in Codex's state database is moved with it. A problem with one file is printed to
// standard error and leaves that file as it was.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::history {

// Files written to more recently than this are Codex's own to finish.
inline constexpr std::chrono::seconds migration_min_age{300};
inline constexpr std::string_view migration_temp_suffix = ".quarn-migrate";
// Only these first lines decide whether a file needs the rewrite.
inline constexpr std::size_t migration_decision_lines = 20;

// Migrates the sessions below ~/.codex/sessions of the user's home (not CODEX_HOME) and returns how many
// files were rewritten with their thread rows. 0 and nothing touched when the home is missing,
// empty or relative.
std::size_t migrate_sessions_to_quarn(const std::vector<std::string>& offered_models, std::string_view default_model);

// The same for the sessions and state database of one Codex folder.
std::size_t migrate_sessions_in(const std::filesystem::path& codex_folder,
                                const std::vector<std::string>& offered_models, std::string_view default_model);

}  // namespace quarn::history
