/*
 * Checks, with tables of fixed strings, how store paths are cleaned and joined and which
 * automation ids are accepted. Paths are compared as plain text. Ids pass through two gates:
 * check_path_component asks for a single path component, and check_id also refuses what is too
 * long or badly encoded for writing.
 */
#include "automation/store_paths.hpp"

#include <gtest/gtest.h>

using namespace quarn::automation;

TEST(StorePaths, CleanAndJoinByText) {
    struct Case {
        std::string in, out;
    };
    // A ".." cancels the named folder before it but has nothing to cancel at the start: "a/../.."
    // loses "a" and keeps "..", while "/../x" cannot climb above the root and becomes "/x".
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
    // Joining empty parts gives an empty string, whereas cleaning an empty string gives ".".
    EXPECT_EQ(join_path({"", ""}), "");
}

TEST(StorePaths, IdIsOnePlainComponent) {
    for (std::string id : {"quarn-4e1b9d07a2c6f385", "x", "...", ".hidden", "a b", "a\\b", "每日"})
        EXPECT_TRUE(check_id(id)) << id;
    // The explicit length of 2 keeps the NUL byte in the string; from the bare literal it would be
    // "a", which is a valid id.
    for (std::string id : {std::string(), std::string("."), std::string(".."), std::string("a/b"), std::string("/"),
                           std::string("a\0", 2)})
        EXPECT_FALSE(check_id(id)) << id;
    EXPECT_EQ(check_id("../x").error(), R"(invalid automation id "../x": must be one plain path component)");
}

// What the file system or the file's text could not hold is refused for writing; deleting still
// takes it, so rows written before the limit can be removed.
TEST(StorePaths, WritableIdFitsAFolderNameAndIsUtf8) {
    struct Case {
        std::string id;
        std::string error;  // empty: accepted
    };
    // The limit counts bytes: "每" takes 3, so 252 more letters make 255 and pass, while 253 make
    // 256 and fail.
    const Case cases[] = {
        {std::string(255, 'a'), ""},
        {"每" + std::string(252, 'a'), ""},
        {std::string(256, 'a'), "invalid automation id \"" + std::string(256, 'a') + "\": must be at most 255 bytes"},
        {"每" + std::string(253, 'a'),
         "invalid automation id \"每" + std::string(253, 'a') + "\": must be at most 255 bytes"},
        {"a\xff"
         "b",
         R"(invalid automation id "a\xffb": must be valid UTF-8)"},
        {"\xe6\xaf", R"(invalid automation id "\xe6\xaf": must be valid UTF-8)"},
        {"\xed\xa0\x80", R"(invalid automation id "\xed\xa0\x80": must be valid UTF-8)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto checked = check_id(c.id);
        if (c.error.empty())
            EXPECT_TRUE(checked) << checked.error();
        else
            EXPECT_EQ(checked ? "" : checked.error(), c.error);
        EXPECT_TRUE(check_path_component(c.id));
    }
}
