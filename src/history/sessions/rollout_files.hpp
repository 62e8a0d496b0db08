// rollout_files.hpp — finding Codex's session files (rollouts) in a folder tree.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quarn::history {

// Appends, depth first in the order the file system lists each folder, every entry below `folder`
// that is no folder, whose extension is exactly "jsonl" and whose name begins "rollout-". Links to
// folders are followed, but each folder is entered once, so a cycle of links cannot make the walk
// endless. Unreadable folders and entries add nothing; never fails.
void collect_rollouts(const std::filesystem::path& folder, std::vector<std::filesystem::path>& found);

// What tells one version of a file from the next: Codex only appends to a session file, and a file
// replaced under the same name has another inode.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::uint64_t inode = 0;

    static FileStamp of(const struct stat& info) {
        return {static_cast<std::uint64_t>(info.st_size),
                static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                static_cast<std::uint64_t>(info.st_ino)};
    }
    bool operator==(const FileStamp&) const = default;
};

struct FoundFile {
    std::filesystem::path path{};
    FileStamp stamp{};
};

// collect_rollouts, with each file's stamp as the walk saw it.
void collect_rollout_files(const std::filesystem::path& folder, std::vector<FoundFile>& found);

// The name a file of that walk has: valid UTF-8, "rollout-" first, extension "jsonl".
bool is_rollout_file_name(const std::filesystem::path& path);

// The same walk for every file whose extension is exactly "jsonl", whatever the rest of its name.
void collect_jsonl_files(const std::filesystem::path& folder, std::vector<std::filesystem::path>& found);
bool is_jsonl_file_name(const std::filesystem::path& path);

}  // namespace quarn::history
