#include "plugin_integrity/runtime_skills.hpp"

#include <gmock/gmock.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/json.hpp"
#include "platform/thread.hpp"
#include "plugin_integrity/printers.hpp"
#include "support/stand_ins.hpp"

using namespace quarn;
using namespace quarn::plugin_integrity;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// "init", "skills:<name>@<path>+/-,…", "skills-error:<text>" or "error:<text>".
std::string describe(const std::optional<RuntimeItem>& item) {
    if (!item) return "none";
    if (!*item) return "error:" + item->error();
    if (std::holds_alternative<RuntimeInitialized>(**item)) return "init";
    const auto& skills = std::get<RuntimeSkills>(**item).skills;
    if (!skills) return "skills-error:" + skills.error();
    std::string out = "skills:";
    for (const auto& s : *skills) out += s.name + "@" + s.path + (s.enabled ? "+" : "-") + ",";
    return out;
}

}  // namespace

TEST(RuntimeEvent, ParsesTheAnswersToBothRequests) {
    struct Case {
        const char* name;
        std::string line, expected;
    };
    const Case cases[] = {
        {"not JSON", "Starting app-server…", "none"},
        {"not an object", "[1,2]", "none"},
        {"a notification", R"({"jsonrpc":"2.0","method":"codex/event","params":{}})", "none"},
        {"another id", R"({"id":3,"result":{}})", "none"},
        {"an id that is a fraction", R"({"id":1.0,"result":{}})", "none"},
        {"an id that is a text", R"({"id":"1","result":{}})", "none"},
        {"initialize answered", R"({"id":1,"result":{"userAgent":"x"}})", "init"},
        {"initialize with an error", R"({"id":1,"error":{"code":-1}})", "error:initialize 返回错误"},
        {"initialize with a null error", R"({"id":1,"error":null,"result":{}})", "error:initialize 返回错误"},
        {"skills/list with an error", R"({"id":2,"error":{"message":"no","code":-32600}})",
         R"(skills-error:skills/list 返回错误: {"code":-32600,"message":"no"})"},
        {"skills/list without data", R"({"id":2,"result":{}})", "skills-error:skills/list 响应缺少 result.data"},
        {"skills/list whose data is no array", R"({"id":2,"result":{"data":{}}})",
         "skills-error:skills/list 响应缺少 result.data"},
        {"an empty data array", R"({"id":2,"result":{"data":[]}})", "skills:"},
        {"skills of every entry, sorted by path, incomplete ones skipped",
         R"({"id":2,"result":{"data":[{"cwd":"/w","skills":[{"name":"b","path":"/z/SKILL.md","enabled":true},)"
         R"({"name":"no-path","enabled":true},{"name":"n","path":"/n","enabled":"yes"}]},{"errors":[]},)"
         R"({"skills":[{"name":"a","path":"/a/SKILL.md","enabled":false,"extra":1}]}]}})",
         "skills:a@/a/SKILL.md-,b@/z/SKILL.md+,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(parse_runtime_event(c.line)), c.expected);
    }
}

namespace {

// Feeds `text` through a pipe to the reader and collects what it sends until it ends.
std::vector<std::string> read_through_pipe(std::string_view text) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    UniqueFd read_end(fds[0]), write_end(fds[1]);
    EXPECT_EQ(::write(write_end.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    write_end.reset();
    auto [sender, receiver] = make_queue<RuntimeItem>();
    read_app_server_output(std::move(read_end), std::move(sender));
    std::vector<std::string> items;
    while (auto item = receiver.receive_for(0ms)) items.push_back(describe(item));
    return items;
}

}  // namespace

TEST(AppServerOutput, PassesOnEachAnswerAndEndsWithTheExitEvent) {
    EXPECT_THAT(read_through_pipe(""), ElementsAre("error:Codex app-server 在 skills/list 前退出"));
    EXPECT_THAT(read_through_pipe("garbage\n{\"id\":1,\"result\":{}}\r\n\xff\xfe\n"
                                  "{\"id\":2,\"result\":{\"data\":[]}}"),
                ElementsAre("init", "skills:", "error:Codex app-server 在 skills/list 前退出"));
    // A line longer than the read buffer arrives whole.
    std::string long_path(20000, 'p');
    EXPECT_THAT(read_through_pipe(R"({"id":2,"result":{"data":[{"skills":[{"name":"x","path":")" + long_path +
                                  "\",\"enabled\":true}]}]}}\n"),
                ElementsAre("skills:x@" + long_path + "+,", "error:Codex app-server 在 skills/list 前退出"));
}

TEST(AppServerOutput, StopsAtOnceWhenTheReceiverHasGone) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    UniqueFd read_end(fds[0]), write_end(fds[1]);
    std::string lines = "{\"id\":1,\"result\":{}}\n{\"id\":1,\"result\":{}}\n";
    ASSERT_EQ(::write(write_end.get(), lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    auto [sender, receiver] = make_queue<RuntimeItem>();
    { auto gone = std::move(receiver); }
    // The write end stays open: a reader that went on would block here for ever.
    read_app_server_output(std::move(read_end), std::move(sender));
}

namespace {

const std::string init_answer = R"(echo '{"id":1,"result":{"userAgent":"stand-in"}}')";
const std::string skills_answer =
    R"(echo '{"id":2,"result":{"data":[{"cwd":"/w","skills":[{"name":"automation","path":"/h/skills/automation/SKILL.md","enabled":true}]}]}}')";

// A stand-in Codex command line whose app-server runs `script`; it records its pid first so the test can
// see that no child outlives the call.
class AppServer {
public:
    AppServer() : m_pid_file(m_tools.dir().parent_path() / "app-server.pid") {}

    void script(const std::string& body) { m_tools.add("codex", "echo $$ > '" + m_pid_file.string() + "'\n" + body); }

    Result<std::vector<RuntimeSkill>> ask(RuntimeWaits waits = {.initialize = 10s, .skills = 10s}) {
        return read_runtime_skills(m_tools.dir() / "codex", m_home.codex_home(), "/w", waits);
    }

    // The requests the stand-in received, one per line, as it saved them.
    std::vector<std::string> requests() const {
        auto path = m_tools.dir().parent_path() / "requests";
        return std::filesystem::exists(path) ? testkit::read_lines(path) : std::vector<std::string>{};
    }
    std::string save_request() const { return "read -r line; printf '%s\\n' \"$line\" >> '" + requests_path() + "'"; }

    // True when the stand-in ran and its process is gone (reaped) by now.
    bool child_gone() const {
        if (!std::filesystem::exists(m_pid_file)) return false;
        pid_t pid = std::stoi(testkit::read_file(m_pid_file));
        return ::kill(pid, 0) != 0 && errno == ESRCH;
    }

    const testkit::StandIns& tools() const { return m_tools; }
    const testkit::TempHome& home() const { return m_home; }

    ~AppServer() { EXPECT_TRUE(wait_for_started_threads(20s)) << "the output reader is still running"; }

private:
    std::string requests_path() const { return (m_tools.dir().parent_path() / "requests").string(); }

    testkit::TempHome m_home;
    testkit::StandIns m_tools;
    std::filesystem::path m_pid_file;
};

}  // namespace

TEST(RuntimeSkills, AsksInitializeThenSkillsAndKeepsInputOpenUntilTheAnswer) {
    AppServer server;
    // Like the real app-server, it ends without answering when its input ends early.
    server.script(server.save_request() + "\n" + "echo '{\"jsonrpc\":\"2.0\",\"method\":\"note\"}'\nnot json at all\n" +
                  init_answer + "\n" + server.save_request() + "\n" + server.save_request() + "\n" +
                  "read -r -t 0.3 more; [ $? -gt 128 ] || exit 0\n" +
                  "printf '%s\\n' \"CODEX_HOME=$CODEX_HOME\" >> '" +
                  (server.tools().dir().parent_path() / "requests").string() + "'\n" + skills_answer +
                  "\nexec sleep 30");
    auto skills = server.ask();
    ASSERT_TRUE(skills) << skills.error();
    EXPECT_THAT(*skills, ElementsAre(RuntimeSkill{"automation", "/h/skills/automation/SKILL.md", true}));
    EXPECT_THAT(server.tools().calls("codex"), ElementsAre(ElementsAre("app-server", "--stdio")));
    EXPECT_THAT(server.requests(),
                ElementsAre(R"({"id":1,"jsonrpc":"2.0","method":"initialize","params":{"capabilities":)"
                            R"({"experimentalApi":true},"clientInfo":{"name":"quarn-plugin-readback","version":"0.7.1"}}})",
                            R"({"jsonrpc":"2.0","method":"initialized","params":{}})",
                            R"({"id":2,"jsonrpc":"2.0","method":"skills/list","params":{"cwds":["/w"],"forceReload":true}})",
                            "CODEX_HOME=" + server.home().codex_home().string()));
    EXPECT_TRUE(server.child_gone());
}

TEST(RuntimeSkills, EveryWayOutFailsWithItsTextAndLeavesNoChild) {
    const RuntimeWaits short_waits{.initialize = 300ms, .skills = 300ms};
    struct Case {
        const char* name;
        std::string script;
        std::string error;
    };
    const std::string read_one = "read -r line\n";
    const std::string read_two = "read -r a; read -r b\n";
    const Case cases[] = {
        {"silent: no answer to initialize", "exec sleep 30", "Codex app-server initialize 超时"},
        {"only garbage lines, then silence", "printf 'garbage\\n{\"id\":\\n\\x01\\xff\\n'; exec sleep 30",
         "Codex app-server initialize 超时"},
        {"initialize answered with an error", read_one + R"(echo '{"id":1,"error":null}'; exec sleep 30)",
         "initialize 返回错误"},
        {"a skills answer first", read_one + R"(echo '{"id":2,"result":{"data":[]}}'; exec sleep 30)",
         "Codex app-server initialize 响应顺序无效"},
        {"no answer to skills/list", read_one + init_answer + "\n" + "exec sleep 30",
         "Codex app-server skills/list 超时"},
        {"initialize answered twice", read_one + init_answer + "\n" + init_answer + "\nexec sleep 30",
         "Codex app-server skills/list 响应顺序无效"},
        {"skills/list answered with an error",
         read_one + init_answer + "\n" + read_two + R"(echo '{"id":2,"error":"busy"}'; exec sleep 30)",
         R"(skills/list 返回错误: "busy")"},
        {"skills/list without data", read_one + init_answer + "\n" + R"(echo '{"id":2,"result":{}}'; exec sleep 30)",
         "skills/list 响应缺少 result.data"},
        {"output ends right after start", "exec >&-; exec sleep 30", "Codex app-server 在 skills/list 前退出"},
        {"crashes after the first request", read_one + "kill -SEGV $$", "Codex app-server 在 skills/list 前退出"},
        {"crashes after initialize", read_one + init_answer + "\n" + read_two + "kill -KILL $$",
         "Codex app-server 在 skills/list 前退出"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppServer server;
        server.script(c.script);
        auto skills = server.ask(short_waits);
        ASSERT_FALSE(skills);
        EXPECT_EQ(skills.error(), c.error);
        EXPECT_TRUE(server.child_gone());
    }
}

TEST(RuntimeSkills, AProgramThatCannotStartIsReported) {
    testkit::TempHome home;
    auto skills = read_runtime_skills(home.root() / "no-codex", home.codex_home(), "/w");
    ASSERT_FALSE(skills);
    EXPECT_EQ(skills.error(), "Codex app-server 启动失败: No such file or directory");
}
