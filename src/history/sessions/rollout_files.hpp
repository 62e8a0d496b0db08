// rollout_files.hpp — finding Codex's session files (rollouts) in a folder tree.
#pragma once

#include <filesystem>
#include <vector>

namespace quarn::history {

// Appends, depth first in the order the file system lists each folder, every entry below `folder`
// that is no folder, whose extension is exactly "jsonl" and whose name begins "rollout-". Links to
// folders are followed, but each folder is entered once, so a cycle of links cannot make the walk
// endless. Unreadable folders and entries add nothing; never fails.
void collect_rollouts(const std::filesystem::path& folder, std::vector<std::filesystem::path>& found);

// The name a file of that walk has: valid UTF-8, "rollout-" first, extension "jsonl".
bool is_rollout_file_name(const std::filesystem::path& path);

// The same walk for every file whose extension is exactly "jsonl", whatever the rest of its name.
void collect_jsonl_files(const std::filesystem::path& folder, std::vector<std::filesystem::path>& found);
bool is_jsonl_file_name(const std::filesystem::path& path);

}  // namespace quarn::history
