/*
 * Runs the AGENTS.md writers against real files in a temporary Codex home and compares the
 * resulting bytes. Two writers share the one file: the set_agents_md command replaces the marked
 * block, and set_agents_md_user_content replaces the text around it. After either one, a block
 * that is present stands first and the user text follows after a blank line. The tests reach the
 * block through the command dispatcher, as JSON answers, and call the user text writer directly.
 * Later tests cover files that cannot be read, a linked AGENTS.md and an environment without a
 * home.
 */
#include "codex_config/agents_md.hpp"

#include <gmock/gmock.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "codex_config/agents_commands.hpp"
#include "commands/dispatcher.hpp"
#include "platform/base/json.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using ::testing::HasSubstr;

namespace {

const std::string begin_marker(codex_config::agents_begin_marker);
const std::string end_marker(codex_config::agents_end_marker);

// The block as the writers are expected to lay it out, with each marker on its own line. No line
// break follows the end marker, so each expectation spells out what comes next: "\n" at the end of
// the file, "\n\n" before user text.
std::string block(const std::string& content) {
    return begin_marker + "\n" + content + "\n" + end_marker;
}

struct AgentsWorld {
    testkit::TempHome home;
    shell::CommandHandlers handlers;
    AgentsWorld() { codex_config::bind_agents_commands(handlers); }

    std::filesystem::path file() const { return home.codex_home() / "AGENTS.md"; }
    shell::Answer call(const std::string& name, json::Record body = json::Record::object()) {
        // The null last argument stands where other tests pass a page that receives events; here
        // the direct answer is all that is looked at.
        return shell::dispatch(handlers, name, shell::CallBody::from_json(std::move(body)), nullptr);
    }
    shell::Answer set(const std::string& content) { return call("set_agents_md", {{"content", content}}); }
    // The command's answer as a value: a text, or null.
    std::optional<std::string> get() {
        auto answer = call("get_agents_md");
        // Null and a non-string answer both come back as nullopt, so a failed command is recorded
        // here and cannot pass for a missing block.
        EXPECT_TRUE(answer.ok) << answer.json;
        auto value = json::parse(answer.json);
        if (!value || !value->is_string()) return std::nullopt;
        return value->get<std::string>();
    }
};

}  // namespace

TEST(AgentsMd, LayoutThroughTheCommands) {
    struct Case {
        const char* name;
        std::optional<std::string> before;  // none: no file
        // What the get command must answer before the write, without the white space around it: "
        // inline " between the markers reads as "inline".
        std::optional<std::string> block_before;
        std::string content;
        std::string after;
    };
    // With the end marker ahead of the begin marker, the whole string counts as user text. It has
    // no outer white space except its last line break, so trimming leaves it fit to be the tail of
    // the expected file.
    const std::string stray = end_marker + "\nmine\n" + begin_marker + "\n";
    // The expected user text is what remains when the first block is cut out in place and the
    // outer white space is trimmed. "above\n" + block + "\nbelow\n" leaves "above\n\nbelow\n",
    // because the two line breaks meet; "x" + block + "y" leaves "xy", with nothing put between
    // them.
    const Case cases[] = {
        {"user text only", "  my notes\n\n", std::nullopt, "Use tabs.", block("Use tabs.") + "\n\nmy notes\n"},
        {"block replaced, user text above stays below", "above\n" + block("old") + "\nbelow\n", "old", " new \n",
         block("new") + "\n\nabove\n\nbelow\n"},
        {"blank content removes the block", block("old") + "\n\nmine\n", "old", " \t\u3000\n", "mine\n"},
        {"blank content and no user text", block("old") + "\n", "old", "", "\n"},
        {"end before begin is no block", stray, std::nullopt, "rules", block("rules") + "\n\n" + stray},
        {"two blocks: the second is user text", block("one") + "\n" + block("two") + "\n", "one", "three",
         block("three") + "\n\n" + block("two") + "\n"},
        {"no file", std::nullopt, std::nullopt, "\n rules \n", block("rules") + "\n"},
        {"no file, blank content", std::nullopt, std::nullopt, "  ", "\n"},
        {"block without a line break", "x" + begin_marker + " inline " + end_marker + "y", "inline", "z",
         block("z") + "\n\nxy\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AgentsWorld w;
        if (c.before) testkit::write_file(w.file(), *c.before);
        EXPECT_EQ(w.get(), c.block_before);
        auto answer = w.set(c.content);
        ASSERT_TRUE(answer.ok) << answer.json;
        EXPECT_EQ(answer.json, json::string_text("AGENTS.md 已更新 → " + w.file().string()));
        EXPECT_EQ(testkit::read_file(w.file()), c.after);
        // The block leads the file, so a get after the write must find one exactly when the text
        // starts with the begin marker. For blank content both sides are false.
        EXPECT_EQ(w.get().has_value(), c.after.starts_with(begin_marker));
    }
}

TEST(AgentsMd, BytesThatAreNotUtf8AreKept) {
    AgentsWorld w;
    // \xe9 followed by a space is a sequence cut short, and \xff and \xfe occur nowhere in UTF-8,
    // so decoding and re-encoding this text would lose all three bytes.
    const std::string user = "caf\xe9 \xff\xfe notes";
    testkit::write_file(w.file(), "\n" + user + "\n" + block("old \x80") + "\n");
    // The page receives JSON, which carries the byte as U+FFFD; the file keeps it.
    EXPECT_EQ(w.get(), "old \uFFFD");
    ASSERT_TRUE(w.set("new").ok);
    EXPECT_EQ(testkit::read_file(w.file()), block("new") + "\n\n" + user + "\n");

    // The user text writer keeps such bytes too and leaves the block from the previous step alone.
    // The space after \xc3 also ends the hex escape: without it, the c of cloud would be read as
    // another hex digit.
    ASSERT_TRUE(codex_config::set_agents_md_user_content("\xc3 cloud \xff").has_value());
    EXPECT_EQ(testkit::read_file(w.file()), block("new") + "\n\n\xc3 cloud \xff\n");
}

TEST(AgentsMd, AFileThatCannotBeReadStaysAsItIs) {
    struct Case {
        const char* name;
        // Puts something at the AGENTS.md path that exists but cannot be read as a regular file.
        std::function<void(const std::filesystem::path&)> make;
        std::string error;
    };
    // A missing file may be treated as empty, but these may not, or the write would replace
    // something the user has. The link's target is relative to its own folder, so it points at
    // itself. The pipe has no writer, so a plain blocking open for reading would hang the test
    // instead of failing.
    const Case cases[] = {
        {"a folder", [](const auto& p) { std::filesystem::create_directories(p / "inside"); }, "Is a directory"},
        {"a link loop", [](const auto& p) { std::filesystem::create_symlink("AGENTS.md", p); },
         "Too many levels of symbolic links"},
        {"a named pipe", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "Invalid argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AgentsWorld w;
        c.make(w.file());
        // symlink_status looks at the link itself; following it would run into the loop.
        auto before = std::filesystem::symlink_status(w.file()).type();
        auto answer = w.set("rules");
        EXPECT_FALSE(answer.ok);
        EXPECT_THAT(answer.json, HasSubstr(c.error));
        auto user = codex_config::set_agents_md_user_content("cloud");
        ASSERT_FALSE(user.has_value());
        EXPECT_THAT(user.error(), HasSubstr(c.error));
        EXPECT_EQ(std::filesystem::symlink_status(w.file()).type(), before);
        // Reading is more lenient than writing: get succeeds with null on the same path that set
        // refuses.
        EXPECT_EQ(w.get(), std::nullopt);
        std::vector<std::filesystem::path> left;
        for (const auto& entry : std::filesystem::directory_iterator(w.home.codex_home())) left.push_back(entry.path());
        // AGENTS.md must be the sole entry, so a refused write leaves no temporary file behind.
        EXPECT_EQ(left, std::vector<std::filesystem::path>{w.file()});
    }
}

// Both writers refuse a file they may not read; 0 when each failed for that reason.
static int refused_without_read_permission(AgentsWorld& w) {
    // Results are gathered in plain bools, without gtest checks, because a failure recorded in a
    // forked child would not reach the parent. The int return doubles as the child's exit status.
    auto answer = w.set("rules");
    auto user = codex_config::set_agents_md_user_content("cloud");
    bool block_refused = !answer.ok && answer.json.find("Permission denied") != std::string::npos;
    bool user_refused = !user && user.error().find("Permission denied") != std::string::npos;
    return block_refused && user_refused ? 0 : 1;
}

TEST(AgentsMd, AnUnreadableFileKeepsItsBytes) {
    AgentsWorld w;
    const std::string bytes = "mine\n" + block("old") + "\n";
    testkit::write_file(w.file(), bytes);
    std::filesystem::permissions(w.file(), std::filesystem::perms::none);
    if (::geteuid() != 0) {
        EXPECT_EQ(refused_without_read_permission(w), 0);
    } else {
        // Root reads every file: the writers run in a child that has given up root for nobody, in a
        // Codex home that nobody may write to, so only the read can stop them.
        for (const auto& folder : {w.home.root(), w.home.home()})
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all |
                                                     std::filesystem::perms::group_exec |
                                                     std::filesystem::perms::others_exec);
        // The outer folders need just search permission for the child to pass through. This one is
        // opened for writing as well, because otherwise "Permission denied" could come from the
        // folder and not from reading AGENTS.md.
        std::filesystem::permissions(w.home.codex_home(), std::filesystem::perms::all);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The order matters: groups can be dropped only while the process is still root, so
            // setuid comes last. Exit status 2 means that giving up root failed, which keeps it
            // apart from the 1 of a writer that was not refused as expected.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
            ::_exit(refused_without_read_permission(w));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The exit status has a meaning only after a normal exit; a child killed by a signal stops
        // the test here.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // Mode 000 would keep a non-root test from reading the file back for the comparison.
    std::filesystem::permissions(w.file(), std::filesystem::perms::owner_read);
    EXPECT_EQ(testkit::read_file(w.file()), bytes);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(w.home.codex_home()), {}), 1);
}

// Everything outside the first block is replaced, both before and after it. From "old\n" +
// block("org") + "\nmore\n" with blank content, old and more both go and block("org") + "\n" is
// left. The new text is trimmed, but the inside of the block is not.
TEST(AgentsMd, UserContentKeepsTheBlockFirst) {
    struct Case {
        const char* name;
        std::optional<std::string> before;
        std::string content;
        std::string after;
    };
    // No block is found here, so all of it is old user text and gives way to the new text, markers
    // included.
    const std::string stray = end_marker + "\n" + begin_marker + "\n";
    const Case cases[] = {
        {"no file", std::nullopt, "\n\n cloud text \n\n", "cloud text\n"},
        {"block below user text", "old user\n\n" + block("org") + "\n", "new user", block("org") + "\n\nnew user\n"},
        {"empty content with a block", "old\n" + block("org") + "\nmore\n", " ", block("org") + "\n"},
        {"empty content, no block", "old\n", "", "\n"},
        {"end before begin", stray, "new", "new\n"},
        {"the block's own bytes are kept", block("  spaced  ") + "\n", "u", block("  spaced  ") + "\n\nu\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AgentsWorld w;
        if (c.before) testkit::write_file(w.file(), *c.before);
        ASSERT_TRUE(codex_config::set_agents_md_user_content(c.content).has_value());
        EXPECT_EQ(testkit::read_file(w.file()), c.after);
    }
}

TEST(AgentsMd, ALinkedFileStaysLinkedAndKeepsItsMode) {
    AgentsWorld w;
    auto real = w.home.root() / "dotfiles" / "agents.md";
    testkit::write_file(real, "mine\n");
    std::filesystem::permissions(real, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // A relative target is resolved from the link's folder, so this relies on the Codex home lying
    // two levels below the root.
    std::filesystem::create_symlink("../../dotfiles/agents.md", w.file());
    ASSERT_TRUE(w.set("rules").ok);
    // Renaming a new file over the link would leave a regular file here and an outdated one in
    // dotfiles.
    EXPECT_TRUE(std::filesystem::is_symlink(w.file()));
    EXPECT_EQ(testkit::read_file(real), block("rules") + "\n\nmine\n");
    EXPECT_EQ(std::filesystem::status(real).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The target's folder must hold just the target, with no temporary file left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(real.parent_path()), {}), 1);
}

TEST(AgentsMd, WithoutACodexHome) {
    AgentsWorld w;
    // Both variables have to go: without CODEX_HOME the path would still have to come from HOME,
    // which is the one the error names.
    w.home.env().unset("CODEX_HOME");
    w.home.env().unset("HOME");
    EXPECT_EQ(w.get(), std::nullopt);
    auto answer = w.set("rules");
    EXPECT_FALSE(answer.ok);
    // The command wraps the error as a JSON string, while the direct writer below returns the bare
    // text.
    EXPECT_EQ(answer.json, json::string_text("无法解析 HOME"));
    auto user = codex_config::set_agents_md_user_content("x");
    ASSERT_FALSE(user.has_value());
    EXPECT_EQ(user.error(), "无法解析 HOME");
    EXPECT_EQ(codex_config::prefs_sync_marker_path(), std::nullopt);
}
