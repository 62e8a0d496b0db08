#include "automation/store_paths.hpp"

#include <gtest/gtest.h>

using namespace quarn::automation;

TEST(StorePaths, CleanAndJoinByText) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"", "."},
        {"/", "/"},
        {"a//b/", "a/b"},
        {"/a/./b/../c", "/a/c"},
        {"/../x", "/x"},
        {"../a/..", ".."},
        {"a/../..", ".."},
        {"./", "."},
        {"/h/.codex/automations/", "/h/.codex/automations"},
    };
    for (const auto& c : cases) EXPECT_EQ(clean_path(c.in), c.out) << c.in;
    EXPECT_EQ(database_path("/h/.codex/"), "/h/.codex/sqlite/codex-dev.db");
    EXPECT_EQ(database_path("rel/dir"), "rel/dir/sqlite/codex-dev.db");
    EXPECT_EQ(database_path(""), "sqlite/codex-dev.db");
    EXPECT_EQ(automations_dir(" "), " /automations");
    EXPECT_EQ(join_path({"", ""}), "");
}

TEST(StorePaths, IdIsOnePlainComponent) {
    for (std::string id : {"quarn-4e1b9d07a2c6f385", "x", "...", ".hidden", "a b", "a\\b", "每日"})
        EXPECT_TRUE(check_id(id)) << id;
    for (std::string id : {std::string(), std::string("."), std::string(".."), std::string("a/b"), std::string("/"),
                           std::string("a\0", 2)})
        EXPECT_FALSE(check_id(id)) << id;
    EXPECT_EQ(check_id("../x").error(), R"(invalid automation id "../x": must be one plain path component)");
}
