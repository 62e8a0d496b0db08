#include "codex_config/mcp_servers.hpp"

#include <gmock/gmock.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>

#include "support/poison.hpp"
#include "support/temp_home.hpp"
#include "voice/start_admission.hpp"

using namespace quarn;
using codex_config::McpServer;

namespace quarn::codex_config {
void PrintTo(const McpServer& server, std::ostream* out) {
    *out << json::dump(server.to_json());
}
}  // namespace quarn::codex_config

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

std::filesystem::path config_path(const testkit::TempHome& home) {
    return home.codex_home() / "config.toml";
}

std::string error_of(const Result<void>& done) {
    return done ? std::string("<ok>") : done.error();
}

McpServer server(std::string name, std::string command = "", std::vector<std::string> args = {}) {
    bool managed = name.starts_with("quarn_");
    return {std::move(name), std::move(command), std::move(args), managed};
}

// Writes past `bytes` fail with EFBIG instead of killing the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit{bytes, m_saved.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

}  // namespace

TEST(McpSections, HeadersAndTheirValueLines) {
    const std::string text =
        "model = \"x\"\n"
        "[mcp_servers.plain]\r\n"
        "command = \"/bin/a\\\"b\"\r\n"
        "args = [\"-v\", \"two words\"]\r\n"
        "  [mcp_servers.\"quoted\"]  \n"
        "command=npx\n"
        "args = ['single']\n"
        "[mcp_servers.  spaced  ]\n"
        "command = \"first\"\n"
        "command = \"second\"\n"
        "args = [\"ok\"]\n"
        "args = [1]\n"
        "[mcp_servers.plain.env]\n"
        "KEY = \"v\"\n"
        "[ mcp_servers.no_header]\n"
        "command = \"ignored\"\n"
        "[mcp_servers.quarn_tool]\n"
        "[mcp_servers.commented] # note\n"
        "command = \"belongs to nobody\"\n"
        "[mcp_servers.]\n";
    EXPECT_THAT(codex_config::parse_mcp_sections(text),
                ElementsAre(server("plain", "/bin/a\\\"b", {"-v", "two words"}), server("quoted", "npx"),
                            server("spaced", "second", {"ok"}), server("plain.env"), server("quarn_tool"), server("")));
}

TEST(McpSections, JsonFormKeepsTheFieldOrder) {
    EXPECT_EQ(json::dump(server("quarn_x", "c", {"a"}).to_json()),
              R"({"name":"quarn_x","command":"c","args":["a"],"managed":true})");
    EXPECT_EQ(json::dump(server("quarn-automation").to_json()),
              R"({"name":"quarn-automation","command":"","args":[],"managed":false})");
}

TEST(McpAdd, CreatesTheFileWithTheFourLines) {
    testkit::TempHome home;
    std::filesystem::remove_all(home.codex_home());
    ASSERT_TRUE(codex_config::add_mcp_server("  docs ", " /opt/my tools/run \"x\" \\ ü ", {" a ", "b\"c", ""}));
    EXPECT_EQ(
        testkit::read_file(config_path(home)),
        "\n[mcp_servers.docs]\ncommand = \"/opt/my tools/run \\\"x\\\" \\\\ ü\"\nargs = [\" a \",\"b\\\"c\",\"\"]\n");
    struct stat info {};
    ASSERT_EQ(::stat(config_path(home).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);
    EXPECT_THAT(codex_config::list_mcp_servers(),
                ElementsAre(server("docs", "/opt/my tools/run \\\"x\\\" \\\\ ü", {" a ", "b\"c", ""})));
}

TEST(McpAdd, AppendsAfterTheUsersTextKeepingItsMode) {
    testkit::TempHome home;
    testkit::write_file(config_path(home), "model = \"m\"  # mine");
    ::chmod(config_path(home).c_str(), 0640);
    ASSERT_TRUE(codex_config::add_mcp_server("Quarn_caps", "run", {}));
    EXPECT_EQ(testkit::read_file(config_path(home)),
              "model = \"m\"  # mine\n\n[mcp_servers.Quarn_caps]\ncommand = \"run\"\nargs = []\n");
    struct stat info {};
    ASSERT_EQ(::stat(config_path(home).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640);
}

TEST(McpAdd, RefusalsLeaveTheFileAlone) {
    testkit::TempHome home;
    const std::string before =
        "[mcp_servers.\"docs\"]\ncommand = \"x\"\n[mcp_servers.quarn-automation]\ncommand = "
        "\"/app/quarn-automation\"\n";
    testkit::write_file(config_path(home), before);
    const struct {
        const char* name;
        const char* command;
        std::string error;
    } cases[] = {
        {"  ", "run", "name / command 不能为空"},
        {"ok", " \t", "name / command 不能为空"},
        {"a]\n[mcp_servers.b", "run", "name 仅允许字母/数字/下划线/连字符"},
        {"a\"b", "run", "name 仅允许字母/数字/下划线/连字符"},
        {"a\nb", "run", "name 仅允许字母/数字/下划线/连字符"},
        {"a.b", "run", "name 仅允许字母/数字/下划线/连字符"},
        {"a b", "run", "name 仅允许字母/数字/下划线/连字符"},
        {"a@b", "run", "name 仅允许字母/数字/下划线/连字符"},
        {"dööcs", "run", "name 仅允许字母/数字/下划线/连字符"},
        {"quarn_tool", "run", "quarn_ 前缀为 quarn 预装保留"},
        {"docs", "run", "MCP「docs」已存在"},
        {"quarn-automation", "run", "MCP「quarn-automation」已存在"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(codex_config::add_mcp_server(c.name, c.command, {})), c.error) << c.name;
        EXPECT_EQ(testkit::read_file(config_path(home)), before) << c.name;
    }
}

TEST(McpAdd, WithoutAHomeNothingIsWritten) {
    testkit::TempHome home;
    home.env().unset("HOME");
    home.env().unset("CODEX_HOME");
    EXPECT_EQ(error_of(codex_config::add_mcp_server("docs", "run", {})), "无法解析 HOME");
    EXPECT_EQ(error_of(codex_config::remove_mcp_server("docs")), "无法解析 HOME");
    EXPECT_THAT(codex_config::list_mcp_servers(), IsEmpty());
}

TEST(McpAdd, AFailedWriteLeavesTheFileByteIdentical) {
    testkit::TempHome home;
    const std::string before = "model = \"m\"\r\n# the user's notes, long enough to pass the limit\r\n";
    testkit::write_file(config_path(home), before);
    {
        FileSizeLimit limit(before.size());
        EXPECT_EQ(error_of(codex_config::add_mcp_server("docs", "run", {"a"})), std::strerror(EFBIG));
        EXPECT_EQ(error_of(codex_config::remove_mcp_server("absent")), "未找到 MCP「absent」");
    }
    EXPECT_EQ(testkit::read_file(config_path(home)), before);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(home.codex_home()))
        left.push_back(entry.path().filename().string());
    EXPECT_THAT(left, ElementsAre("config.toml"));
}

TEST(McpAdd, AnUnreadableFileIsNotReplaced) {
    testkit::TempHome home;
    std::filesystem::create_directories(config_path(home));  // a folder where the file should be
    EXPECT_NE(error_of(codex_config::add_mcp_server("docs", "run", {})), "<ok>");
    EXPECT_TRUE(std::filesystem::is_directory(config_path(home)));
}

TEST(McpEdits, GoThroughTheConfigurationWritersAdmission) {
    // A broken admission lock stops both edits before they touch the file, so both run inside it.
    testkit::TempHome home;
    const std::string before = "[mcp_servers.docs]\ncommand = \"x\"\n";
    testkit::write_file(config_path(home), before);
    testkit::poison(voice::START_ADMISSION);
    EXPECT_EQ(error_of(codex_config::add_mcp_server("other", "run", {})), voice::start_admission_poisoned);
    EXPECT_EQ(error_of(codex_config::remove_mcp_server("docs")), voice::start_admission_poisoned);
    EXPECT_EQ(testkit::read_file(config_path(home)), before);
    // The deny list runs inside the flows that already hold it.
    codex_config::enforce_mcp_deny({"docs"});
    EXPECT_THAT(codex_config::list_mcp_servers(), IsEmpty());
}

TEST(McpRemove, DropsEveryTableOfTheNameWithItsSubTablesAndNothingElse) {
    testkit::TempHome home;
    testkit::write_file(config_path(home),
                        "model = \"m\"\r\n"
                        "[mcp_servers.docs]\r\n"
                        "command = \"a\"\r\n"
                        "  [mcp_servers.\"docs\"]\r\n"
                        "command = \"b\"\r\n"
                        "[mcp_servers.docs.env]\r\n"
                        "KEY = \"v\"\r\n"
                        "[mcp_servers.docs] # commented\r\n"
                        "[mcp_servers.other]\r\n"
                        "command = \"c\"\r\n"
                        "[mcp_servers.docs]\r\n"
                        "command = \"d\"\r\n");
    ASSERT_TRUE(codex_config::remove_mcp_server(" docs "));
    EXPECT_EQ(testkit::read_file(config_path(home)),
              "model = \"m\"\n[mcp_servers.other]\ncommand = \"c\"\n");
}

TEST(McpRemove, TheOnlyTableLeavesOneLineFeed) {
    testkit::TempHome home;
    testkit::write_file(config_path(home), "[mcp_servers.quarn-automation]\ncommand = \"/x\"\nargs = [\"mcp\"]");
    ASSERT_TRUE(codex_config::remove_mcp_server("quarn-automation"));
    EXPECT_EQ(testkit::read_file(config_path(home)), "\n");
}

TEST(McpRemove, RefusalsLeaveTheFileAlone) {
    testkit::TempHome home;
    EXPECT_EQ(error_of(codex_config::remove_mcp_server("docs")), std::strerror(ENOENT));
    EXPECT_FALSE(std::filesystem::exists(config_path(home)));
    const std::string before = "[mcp_servers.quarn_tool]\ncommand = \"x\"\n[mcp_servers.docs]\n";
    testkit::write_file(config_path(home), before);
    EXPECT_EQ(error_of(codex_config::remove_mcp_server(" quarn_tool")), "quarn 预装的 MCP 不可删除");
    EXPECT_EQ(error_of(codex_config::remove_mcp_server("absent")), "未找到 MCP「absent」");
    EXPECT_EQ(error_of(codex_config::remove_mcp_server("docs\"]\n[x")), "未找到 MCP「docs\"]\n[x」");
    EXPECT_EQ(testkit::read_file(config_path(home)), before);
}

TEST(McpDeny, RemovesListedServersAndIgnoresTheRest) {
    testkit::TempHome home;
    testkit::write_file(config_path(home),
                        "[mcp_servers.quarn_tool]\ncommand = \"x\"\n[mcp_servers.bad]\ncommand = \"y\"\n"
                        "[mcp_servers.good]\ncommand = \"z\"\n");
    codex_config::enforce_mcp_deny({"quarn_tool", "absent", "bad"});
    EXPECT_THAT(codex_config::list_mcp_servers(), ElementsAre(server("quarn_tool", "x"), server("good", "z")));

    const std::string before = testkit::read_file(config_path(home));
    codex_config::enforce_mcp_deny({"quarn_tool", "absent"});
    EXPECT_EQ(testkit::read_file(config_path(home)), before);
}

// The deny list must hold however the server is written, and removing it must leave a file Codex loads.
TEST(McpDeny, RemovesTheServerInEverySpellingWithItsSubTables) {
    struct Case {
        const char* what;
        std::string text;
        std::string kept;
    };
    const Case cases[] = {
        {"comment after the header", "[mcp_servers.asana]    # do not touch\ncommand = \"a\"\n[tui]\nk = 1",
         "[tui]\nk = 1"},
        {"sub-tables, bare and quoted", "[mcp_servers.asana]\ncommand = \"a\"\n[mcp_servers.asana.env]\nK = \"v\"\n"
         "[ mcp_servers . \"asana\" . tools.x ]\ny = 1\n[mcp_servers.other]\ncommand = \"o\"",
         "[mcp_servers.other]\ncommand = \"o\""},
        {"only a sub-table", "[mcp_servers.'asana'.env]\nK = \"v\"\n[tui]", "[tui]"},
        {"dotted keys from other tables", "mcp_servers.asana.command = \"a\"\nkeep = 1\n[mcp_servers]\n"
         "asana.args = [\n  \"x\",\n]\nother.command = \"o\"",
         "keep = 1\n[mcp_servers]\nother.command = \"o\""},
        {"comments and blank lines before what follows stay", "[mcp_servers.asana]\ncommand = \"a\"\n\n# next\n[tui]",
         "\n# next\n[tui]"},
        {"a header inside a string is no table", "note = '''\n[mcp_servers.asana]\n'''\n[mcp_servers.asana]\nc = 1",
         "note = '''\n[mcp_servers.asana]\n'''"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto kept = codex_config::without_mcp_server(c.text, "asana");
        ASSERT_TRUE(kept);
        EXPECT_EQ(*kept, c.kept);
    }
    // Similar names and the same name elsewhere are other servers.
    EXPECT_FALSE(codex_config::without_mcp_server("[mcp_servers.asana2]\n[mcp_servers.asana-x.env]\n"
                                                  "[x.mcp_servers.asana]\nmcp_servers_asana = 1",
                                                  "asana"));
}

TEST(McpDeny, KeepsTheFilesFinalLineBreakOrItsLack) {
    testkit::TempHome home;
    for (std::string end : {"", "\n"}) {
        testkit::write_file(config_path(home), "a = 1\n[mcp_servers.bad]\ncommand = \"y\"\n[t]\nk = 1" + end);
        codex_config::enforce_mcp_deny({"bad"});
        EXPECT_EQ(testkit::read_file(config_path(home)), "a = 1\n[t]\nk = 1" + end);
    }
}

TEST(McpEdits, ALinkedConfigStaysALink) {
    testkit::TempHome home;
    auto target = home.root() / "dotfiles" / "codex.toml";
    testkit::write_file(target, "model = \"m\"\n");
    std::filesystem::create_symlink(target, config_path(home));
    ASSERT_TRUE(codex_config::add_mcp_server("docs", "docs-mcp", {}));
    ASSERT_TRUE(codex_config::remove_mcp_server("docs"));
    EXPECT_TRUE(std::filesystem::is_symlink(config_path(home)));
    EXPECT_EQ(testkit::read_file(target), "model = \"m\"\n");
}
