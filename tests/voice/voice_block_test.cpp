/*
 * Checks how the voice settings block is put into a Codex config.toml and taken out again without
 * changing the user's own text. Most tests write a file in a fresh temp folder, call apply_config
 * or remove_config on it, and compare the resulting bytes with block_text plus the user text. One
 * test exercises config_text and strip_voice_block on plain strings, and another drives
 * atomic_write directly to reach its failure paths. Error messages are compared verbatim, so
 * rewording one breaks these tests.
 */
#include <gmock/gmock.h>
#include <sys/stat.h>

#include "support/temp_home.hpp"
#include "voice/voice_block.hpp"

using namespace quarn;
using testkit::read_file;
using testkit::write_file;

namespace {

constexpr const char* backend = "https://gw.example/v1";
constexpr const char* local = "http://127.0.0.1:8788";

const std::string block_text =
    "# >>> quarn managed (voice sidecar) >>>\n"
    "chatgpt_base_url = \"https://gw.example/v1\"\n"
    "experimental_realtime_webrtc_call_base_url = \"http://127.0.0.1:8788\"\n"
    "experimental_realtime_ws_base_url = \"ws://127.0.0.1:8788\"\n"
    "experimental_realtime_ws_model = \"gpt-live-1-codex\"\n"
    "# <<< quarn managed (voice sidecar) <<<\n";

// Replacing a file by rename gives the path a new inode, so an unchanged number shows that the
// file was not swapped.
ino_t inode(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_ino;
}

}  // namespace

TEST(VoiceBlock, ApplyPutsTheBlockFirstAndRemoveRestoresTheUserTextExactly) {
    testkit::TempDir dir;
    auto path = dir.path() / "config.toml";
    // Mixed line endings, a trailing comment and a missing final newline make any normalising of
    // the user's text show up in the comparison.
    const std::string user = "# mine\r\nmodel = \"x\"   # keep\n\n[projects.\"/a\"]\ntrust_level = \"trusted\"";
    write_file(path, user);

    ASSERT_TRUE(voice::apply_config(path, backend, local));
    // The block has to come first: in TOML, keys placed after the [projects."/a"] header would
    // belong to that table instead of the top level.
    EXPECT_EQ(read_file(path), block_text + user);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions, which must be read and write
    // for the owner only.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    auto written = inode(path);
    ASSERT_TRUE(voice::apply_config(path, backend, local));
    EXPECT_EQ(inode(path), written) << "the same block again must not rewrite the file";

    ASSERT_TRUE(voice::remove_config(path));
    EXPECT_EQ(read_file(path), user);
    auto removed = inode(path);
    ASSERT_TRUE(voice::remove_config(path));
    // Removing when no block is present must leave the file untouched too.
    EXPECT_EQ(inode(path), removed);
}

TEST(VoiceBlock, BlockMovedByAnotherWriterGoesBackToTheTop) {
    testkit::TempDir dir;
    auto path = dir.path() / "config.toml";
    // The markers carry spaces and a tab around them, yet still count as markers. The old block
    // goes as a whole, which leaves "a = 1" and "b = 2" adjacent below the new one.
    write_file(path,
               "a = 1\n  # >>> quarn managed (voice sidecar) >>>  \nchatgpt_base_url = \"old\"\n"
               "\t# <<< quarn managed (voice sidecar) <<<\nb = 2\n");
    ASSERT_TRUE(voice::apply_config(path, backend, local));
    EXPECT_EQ(read_file(path), block_text + "a = 1\nb = 2\n");
}

TEST(VoiceBlock, MissingFileIsCreatedWithItsFolderAndRemoveLeavesNothingBehind) {
    testkit::TempDir dir;
    auto path = dir.path() / "new" / "home" / "config.toml";
    // With no file there, removal succeeds and creates nothing.
    ASSERT_TRUE(voice::remove_config(path));
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(voice::apply_config(path, backend, local));
    EXPECT_EQ(read_file(path), block_text);
    // A single entry means that only config.toml is in the new folder, with no temporary file
    // beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
}

TEST(VoiceBlock, MalformedBlocksAndConflictsAreRefusedAndTheFileKept) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"# >>> quarn managed (voice sidecar) >>>\n# >>> quarn managed (voice sidecar) >>>\n"
         "# <<< quarn managed (voice sidecar) <<<\n",
         "voice 配置块嵌套，拒绝覆盖"},
        {"a = 1\n# <<< quarn managed (voice sidecar) <<<\n", "voice 配置块缺少起点，拒绝覆盖"},
        {"# >>> quarn managed (voice sidecar) >>>\na = 1\n", "voice 配置块未闭合，拒绝覆盖"},
        {"a = = 1\n", "Codex config.toml 无效，拒绝覆盖"},
        {"chatgpt_base_url = \"https://mine\"\n",
         "Codex 已有自定义 realtime/backend 配置；请先移除冲突项再启用 quarn voice"},
        {"experimental_realtime_ws_model = \"m\"\n",
         "Codex 已有自定义 realtime/backend 配置；请先移除冲突项再启用 quarn voice"},
        // A table of that name is a top-level key as well.
        {"[chatgpt_base_url]\n", "Codex 已有自定义 realtime/backend 配置；请先移除冲突项再启用 quarn voice"},
        // A byte-order mark is fine at the start of a file and invalid once the block stands before it.
        {"\xEF\xBB\xBF"
         "a = 1\n",
         "voice config 自校验失败"},
    };
    // Each case gets its own folder, and the file must still hold its original bytes after the
    // refusal.
    for (const auto& c : cases) {
        testkit::TempDir dir;
        auto path = dir.path() / "config.toml";
        write_file(path, c.text);
        auto applied = voice::apply_config(path, backend, local);
        ASSERT_FALSE(applied) << c.text;
        EXPECT_EQ(applied.error(), c.error) << c.text;
        EXPECT_EQ(read_file(path), c.text);
    }
}

TEST(VoiceBlock, OnlyWholeMarkerLinesAndTopLevelKeysCount) {
    // A marker inside a longer line is user text, and the key inside a table is not a conflict.
    const std::string user =
        "x = \"# >>> quarn managed (voice sidecar) >>>\"\n[profiles.a]\nchatgpt_base_url = \"y\"\n";
    // The user text ends inside [profiles.a], so its chatgpt_base_url is a different key from the
    // top-level one in the block.
    auto built = voice::config_text(user, backend, local);
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(*built, block_text + user);
    EXPECT_EQ(voice::strip_voice_block(*built).value(), user);
}

TEST(VoiceBlock, UnreadableFileIsReportedAndNotReplaced) {
    testkit::TempDir dir;
    auto path = dir.path() / "config.toml";
    // The byte 0xff never occurs in valid UTF-8, which TOML requires. Both calls must return an
    // error for it, and removal must not write.
    write_file(path, "a = \"\xff\"\n");
    EXPECT_EQ(voice::read_config(path).error(), "无法读取 Codex config.toml");
    EXPECT_EQ(voice::remove_config(path).error(), "无法读取 Codex config.toml");
    EXPECT_EQ(read_file(path), "a = \"\xff\"\n");
}

TEST(VoiceBlock, WriteFailuresLeaveNoTemporaryFile) {
    testkit::TempDir dir;
    // The target is a non-empty folder: the rename fails after the temporary file was written.
    auto path = dir.path() / "config.toml";
    std::filesystem::create_directories(path / "inside");
    EXPECT_EQ(voice::atomic_write(path, "a = 1\n").error(), "无法原子更新 voice 配置");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    // A regular file stands where the parent folder is needed, so creating the folder fails
    // whatever the user's permissions are.
    write_file(dir.path() / "file", "");
    EXPECT_EQ(voice::atomic_write(dir.path() / "file" / "config.toml", "a").error(), "无法创建 config 目录");
}

TEST(VoiceBlock, ALinkedConfigStaysALink) {
    testkit::TempDir dir;
    auto target = dir.path() / "dotfiles" / "codex.toml";
    write_file(target, "model = \"x\"\n");
    auto path = dir.path() / "config.toml";
    // The link target is relative, so it resolves against the link's folder, not the working
    // directory. Renaming a new file onto the link's own path would replace the link and leave the
    // target with its old text.
    std::filesystem::create_symlink("dotfiles/codex.toml", path);

    ASSERT_TRUE(voice::apply_config(path, backend, local));
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(read_file(target), block_text + "model = \"x\"\n");
    ASSERT_TRUE(voice::remove_config(path));
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(read_file(target), "model = \"x\"\n");
}
