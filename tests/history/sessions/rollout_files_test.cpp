#include "history/sessions/rollout_files.hpp"

#include <gmock/gmock.h>

#include <algorithm>

#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::history;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> relative_names(const std::vector<fs::path>& found, const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& path : found) names.push_back(fs::relative(path, root).string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(CollectRollouts, FindsRolloutFilesAtAnyDepth) {
    testkit::TempDir dir;
    auto root = dir.path() / "sessions";
    for (const char* name :
         {"rollout-a.jsonl", "2025/01/rollout-b.jsonl", "2025/01/02/rollout-c.jsonl", "rollout-d.JSONL",
          "rollout-e.jsonl.quarn-migrate", "other.jsonl", "rollout-f.json", "Rollout-g.jsonl"})
        testkit::write_file(root / name, "{}\n");
    fs::create_directories(root / "rollout-folder.jsonl");  // a folder is never a session file

    std::vector<fs::path> found{"kept"};
    collect_rollouts(root, found);
    ASSERT_EQ(found.front(), "kept");  // the list is extended, not replaced
    found.erase(found.begin());
    EXPECT_THAT(relative_names(found, root),
                ::testing::ElementsAre("2025/01/02/rollout-c.jsonl", "2025/01/rollout-b.jsonl", "rollout-a.jsonl"));
}

TEST(CollectRollouts, FollowsFolderLinksButNeverLoops) {
    testkit::TempDir dir;
    auto root = dir.path() / "sessions";
    testkit::write_file(root / "a/rollout-1.jsonl", "{}\n");
    testkit::write_file(dir.path() / "elsewhere/rollout-2.jsonl", "{}\n");
    fs::create_directory_symlink(dir.path() / "elsewhere", root / "linked");
    fs::create_directory_symlink(root, root / "a/back-to-root");  // a cycle
    fs::create_directory_symlink(root / "a", root / "a/self");    // and one onto itself

    std::vector<fs::path> found;
    collect_rollouts(root, found);
    EXPECT_EQ(found.size(), 2u);
    std::vector<std::string> names;
    for (const auto& path : found) names.push_back(path.filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ::testing::ElementsAre("rollout-1.jsonl", "rollout-2.jsonl"));
}

TEST(CollectRollouts, AMissingOrPlainFileFolderAddsNothing) {
    testkit::TempDir dir;
    testkit::write_file(dir.path() / "rollout-x.jsonl", "{}\n");
    std::vector<fs::path> found;
    collect_rollouts(dir.path() / "missing", found);
    collect_rollouts(dir.path() / "rollout-x.jsonl", found);
    EXPECT_TRUE(found.empty());
}

TEST(CollectRollouts, NamesMustBeUtf8) {
    EXPECT_TRUE(is_rollout_file_name("/s/rollout-2025.jsonl"));
    EXPECT_TRUE(is_rollout_file_name("rollout-.jsonl"));
    EXPECT_FALSE(is_rollout_file_name("/s/rollout-\xff.jsonl"));
    EXPECT_FALSE(is_rollout_file_name("/s/rollout-a.jsonl.tmp"));
    EXPECT_FALSE(is_rollout_file_name("/s/.jsonl"));
}
