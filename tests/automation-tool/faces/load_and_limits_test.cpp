// The built quarn-automation as a busy MCP client and a careless one use it: rule texts of any length
// in bounded memory, tool calls sent all at once, another program holding the database, ids that no
// folder can take. Clock frozen at 2026-03-02 08:15:30 UTC, a Monday; zone UTC.
#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "automation/list.hpp"
#include "automation/store_kit.hpp"
#include "faces/tool_process.hpp"
#include "platform/base/json.hpp"
#include "platform/process.hpp"
#include "support/temp_home.hpp"

namespace quarn::automation::testing {
namespace {

using namespace std::chrono_literals;

// At this instant 01:00 on Monday has passed and 09:30 today is still ahead, so the rules below
// cover both cases.
constexpr std::int64_t frozen_now = 1772439330;

// No separator is added, so the item brings its own: repeated("1,", 2) gives "1,1," with a comma
// at the end.
std::string repeated(std::string_view item, int times) {
    std::string list;
    for (int i = 0; i < times; ++i) list += item;
    return list;
}

// The first run shown in a create answer, or the whole text when it has none.
std::string first_run(const std::string& answer) {
    std::size_t at = answer.find("首次触发 ");
    std::size_t end = answer.find("（本地时间）");
    if (at == std::string::npos || end == std::string::npos) return answer;
    // Positions in a std::string count bytes, so the label is skipped by its UTF-8 size of 13, not
    // by its five characters.
    at += std::string_view("首次触发 ").size();
    return answer.substr(at, end - at);
}

// The id in "…(id=ID)…".
std::string id_in(const std::string& answer) {
    std::size_t at = answer.find("(id=");
    // When "(id=" is missing, this search starts at npos and finds nothing either, so the result
    // is empty. For "(id=x1)" the positions are 0 and 6, which leaves 6 - 0 - 4 = 2 characters.
    std::size_t end = answer.find(')', at);
    return at == std::string::npos || end == std::string::npos ? "" : answer.substr(at + 4, end - at - 4);
}

// The server takes one request per line. Line feeds inside the arguments are escaped by the dump,
// so the one added here is the only one.
std::string tool_call(int id, const std::string& tool, const json::Map& arguments) {
    json::Map params = {{"name", tool}, {"arguments", arguments}};
    return json::dump(json::Map{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", params}}) + "\n";
}

struct ToolAnswer {
    std::string text;
    bool isError{};
};

// Command line runs and servers started here share one environment, so they work on the same store
// and read the same frozen clock.
class LoadAndLimits : public ::testing::Test {
protected:
    std::vector<std::pair<std::string, std::string>> env() const {
        auto vars = frozen_clock_env(frozen_now);
        vars.emplace_back("TZ", "UTC");
        vars.emplace_back("CODEX_HOME", codex);
        return vars;
    }

    process::Output cli(std::vector<std::string> args, std::vector<std::string> launcher = {}) {
        // The launcher goes in last and so ends up in front: launcher, tool, then the tool's own
        // arguments.
        args.insert(args.begin(), tool_binary());
        args.insert(args.begin(), launcher.begin(), launcher.end());
        auto output = process::run({.argv = args, .env_set = env(), .timeout = 60s});
        EXPECT_TRUE(output.has_value()) << output.error();
        // A run that could not start has already failed the test above; the empty output lets the
        // caller go on to its own checks.
        return output.value_or(process::Output{});
    }

    std::unique_ptr<ToolProcess> mcp(std::vector<std::string> launcher = {}) {
        return std::make_unique<ToolProcess>(std::vector<std::string>{"mcp"}, env(), std::move(launcher));
    }

    // Reads `count` answers, in whatever order they finish, keyed by request id.
    static std::map<int, ToolAnswer> answers(ToolProcess& server, int count) {
        std::map<int, ToolAnswer> got;
        for (int i = 0; i < count; ++i) {
            auto line = server.read_line(60s);
            EXPECT_TRUE(line) << "answer " << i << " of " << count << " missing";
            // With no line inside the timeout, waiting for the rest would only add more timeouts.
            // A line that cannot be read still counts as one of the expected answers, so the loop
            // goes on after it. The caller notices the gap by the missing key.
            if (!line) break;
            auto message = json::parse(*line);
            EXPECT_TRUE(message) << *line;
            if (!message) continue;
            const json::Map& result = (*message)["result"];
            EXPECT_TRUE(result.is_object()) << *line;
            if (!result.is_object()) continue;
            // A successful answer carries no isError, so its absence reads as false.
            got[(*message)["id"].get<int>()] = {result["content"][0]["text"].get<std::string>(),
                                                result.value("isError", false)};
        }
        return got;
    }

    // The member hides the free function of the same name, hence the qualified call.
    std::string sql(const std::string& statement) { return testing::sql(database_path(codex), statement); }

    testkit::TempHome home;
    // Must stay below home, since members are initialised in the order of their declaration.
    std::string codex = home.codex_home().string();
};

// A repeated BYHOUR or BYMINUTE item adds no match; the tool must neither run out of memory over it
// nor store anything but the text it was given.
TEST_F(LoadAndLimits, RepeatedRuleItemsInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
    // Caps the address space at 256 MiB; "--" ends the launcher's own options, and what follows is
    // the command to run.
    const std::vector<std::string> limited = {QUARN_PRLIMIT_BINARY, "--as=268435456", "--"};
    struct Rule {
        std::string plain;
        std::string repeats;  // the same rule with `times` copies of one item
    };
    std::vector<std::pair<Rule, int>> cases;
    for (int times : {1, 2000, 20000}) {
        // The repeated list ends in a comma, so an empty last item has to be accepted as well.
        cases.push_back(
            {{"FREQ=WEEKLY;BYDAY=MO;BYHOUR=1", "FREQ=WEEKLY;BYDAY=MO;BYHOUR=" + repeated("1,", times)}, times});
        // Here the list closes with a plain 30, which makes times + 1 items and no comma at the
        // end.
        cases.push_back(
            {{"FREQ=DAILY;BYHOUR=9;BYMINUTE=30", "FREQ=DAILY;BYHOUR=9;BYMINUTE=" + repeated("30,", times) + "30"},
             times});
        // Both lists repeat at once: at 20000 copies, pairing every hour with every minute would
        // make 400,000,000 entries.
        cases.push_back(
            {{"FREQ=WEEKLY;BYDAY=TU;BYHOUR=7;BYMINUTE=5",
              "FREQ=WEEKLY;BYDAY=TU;BYHOUR=" + repeated("7,", times) + ";BYMINUTE=" + repeated("5,", times)},
             times});
    }

    // One server takes all the cases, so memory it kept from one call would count against the
    // limit in the next.
    auto server = mcp(limited);
    int request = 0;
    for (const auto& [rule, times] : cases) {
        SCOPED_TRACE(rule.repeats.substr(0, 40) + "… x" + std::to_string(times));
        // The short rule, run without the limit, supplies the first run that both long forms must
        // show.
        auto plain = cli({"create", "-name", "plain", "-prompt", "p", "-rrule", rule.plain, "-project-id", "/p"});
        ASSERT_EQ(plain.exit_code, 0) << plain.err;
        std::string want = first_run(plain.out);

        auto line =
            cli({"create", "-name", "cli", "-prompt", "p", "-rrule", rule.repeats, "-project-id", "/p"}, limited);
        EXPECT_EQ(line.exit_code, 0) << line.err.substr(0, 300);
        EXPECT_EQ(first_run(line.out), want);

        server->send(tool_call(++request, "create_automation",
                               {{"name", "mcp"}, {"prompt", "p"}, {"rrule", rule.repeats}, {"project_id", "/p"}}));
        auto answered = answers(*server, 1);
        EXPECT_FALSE(answered[request].isError) << answered[request].text.substr(0, 300);
        EXPECT_EQ(first_run(answered[request].text), want);

        // The stored rule is compared with the text as sent, so repeats and closing commas must
        // not be tidied away.
        for (const std::string& id : {id_in(line.out), id_in(answered[request].text)}) {
            auto stored = Get(codex, id);
            ASSERT_TRUE(stored && *stored) << id;
            EXPECT_EQ((*stored)->RRule, rule.repeats);
        }
    }
    server->close_input();
    EXPECT_EQ(server->wait(), 0);
    EXPECT_EQ(server->error_output(), "");
}

TEST_F(LoadAndLimits, CreatesSentTogetherAllSucceed) {
    auto server = mcp();
    std::string burst;
    // No id is sent, so the tool has to give fifty different ones. The minutes run from 1 to 50
    // and stay inside the hour.
    for (int i = 1; i <= 50; ++i)
        burst += tool_call(i, "create_automation",
                           {{"name", "task " + std::to_string(i)},
                            {"prompt", "p"},
                            {"rrule", "FREQ=DAILY;BYHOUR=9;BYMINUTE=" + std::to_string(i)},
                            {"project_id", "/w"}});
    // A single write puts all the requests in front of the server at once; sending and reading in
    // turn would never make them overlap.
    server->send(burst);
    auto got = answers(*server, 50);
    // Answers are keyed by request id, so a request answered twice would leave fewer than 50
    // entries.
    ASSERT_EQ(got.size(), 50u);
    for (const auto& [id, answer] : got) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(answer.isError) << answer.text;
        EXPECT_THAT(answer.text, ::testing::StartsWith("已创建定时任务「task " + std::to_string(id) + "」"));
        EXPECT_TRUE(std::filesystem::exists(automations_dir(codex) + "/" + id_in(answer.text) + "/automation.toml"));
    }
    auto listed = List(codex);
    ASSERT_TRUE(listed) << listed.error();
    // Two creates that got the same id would show up here as a shorter list.
    EXPECT_EQ(listed->size(), 50u);
}

// Updates of one id sent together: each is answered as done, and the row and the file end as one record.
TEST_F(LoadAndLimits, UpdatesOfOneIdLeaveRowAndFileAgreeing) {
    auto created = cli({"create", "-id", "shared", "-name", "n", "-prompt", "p", "-rrule", "FREQ=DAILY", "-cwd", "/w"});
    ASSERT_EQ(created.exit_code, 0) << created.err;
    auto server = mcp();
    std::string burst;
    for (int i = 1; i <= 50; ++i) {
        json::Map change = {{"id", "shared"}};
        // Neighbouring requests change different fields, so updates that overlap do not simply
        // repeat each other. The remainder keeps the hour valid: request 25 sends BYHOUR=1.
        switch (i % 3) {
            case 0:
                change["name"] = "name " + std::to_string(i);
                break;
            case 1:
                change["rrule"] = "FREQ=DAILY;BYHOUR=" + std::to_string(i % 24);
                break;
            default:
                change["cwds"] = json::Map::array({"/w/" + std::to_string(i)});
                change["prompt"] = "p" + std::to_string(i);
        }
        burst += tool_call(i, "update_automation", change);
    }
    server->send(burst);
    auto got = answers(*server, 50);
    ASSERT_EQ(got.size(), 50u);
    for (const auto& [id, answer] : got) EXPECT_FALSE(answer.isError) << id << ": " << answer.text;

    auto stored = Get(codex, "shared");
    ASSERT_TRUE(stored && *stored);
    // Which update lands last is not fixed, so the file is compared with the stored row and not
    // with expected values.
    EXPECT_EQ(testkit::read_file(automations_dir(codex) + "/shared/automation.toml"), (*stored)->ToTOML());
}

// Another process (the Codex app, say) in a write transaction for a second: the call waits for it.
TEST_F(LoadAndLimits, AnotherWriterDelaysACallInsteadOfFailingIt) {
    ASSERT_EQ(
        cli({"create", "-id", "first", "-name", "n", "-prompt", "p", "-rrule", "FREQ=DAILY", "-cwd", "/w"}).exit_code,
        0);
    // The other process creates this file once its UPDATE has run, which shows that it holds the
    // write lock.
    std::string held = (home.root() / "held").string();
    // BEGIN IMMEDIATE takes the write lock at once, and the sleep before COMMIT keeps it for a
    // second. The run blocks until the shell exits, so it needs a thread of its own.
    std::thread other([&] {
        auto out =
            process::run({.argv = {"sqlite3", "-batch", database_path(codex)},
                          .stdin_data = "BEGIN IMMEDIATE;\nUPDATE automations SET name='other';\n.shell touch '" +
                                        held + "'\n.shell sleep 1\nCOMMIT;\n",
                          .timeout = 60s});
        EXPECT_TRUE(out && out->success()) << (out ? out->err : out.error());
    });
    // Polls for up to 6000 x 10 ms, one minute. Starting the call before the lock is taken would
    // test nothing.
    for (int i = 0; i < 6000 && !std::filesystem::exists(held); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(std::filesystem::exists(held)) << "the other writer never took its lock";

    auto server = mcp();
    server->send(tool_call(1, "create_automation",
                           {{"name", "second"}, {"prompt", "p"}, {"rrule", "FREQ=DAILY"}, {"project_id", "/w"}}));
    auto got = answers(*server, 1);
    other.join();
    EXPECT_FALSE(got[1].isError) << got[1].text;
    // Both writes survive: "n" was renamed to "other" by the shell, and "second" came from the
    // waiting call.
    EXPECT_EQ(sql("SELECT name FROM automations ORDER BY name"), "other\nsecond\n");
}

TEST_F(LoadAndLimits, IdsNoFolderCanTakeAreRefusedBeforeAnyWrite) {
    auto server = mcp();
    // One byte more than the longest id allowed.
    const std::string overlong(256, 'x');
    server->send(
        tool_call(1, "create_automation",
                  {{"id", overlong}, {"name", "n"}, {"prompt", "p"}, {"rrule", "FREQ=DAILY"}, {"project_id", "/w"}}));
    server->send(tool_call(2, "update_automation", {{"id", overlong}, {"name", "m"}}));
    // The two refusals may arrive in either order; looking them up by request id makes that
    // harmless.
    auto got = answers(*server, 2);
    const std::string refusal = "invalid automation id \"" + overlong + "\": must be at most 255 bytes";
    EXPECT_EQ(got[1].text, "create failed: " + refusal);
    EXPECT_EQ(got[2].text, "update failed: " + refusal);
    EXPECT_TRUE(got[1].isError && got[2].isError);

    // Listing a store that does not exist yet answers as empty and must not create it, which the
    // checks after it confirm.
    server->send(tool_call(3, "list_automations", json::Map::object()));
    EXPECT_EQ(answers(*server, 1)[3].text, "当前没有定时任务。");
    EXPECT_FALSE(std::filesystem::exists(home.codex_home() / "sqlite"));
    EXPECT_FALSE(std::filesystem::exists(home.codex_home() / "automations"));
}

}  // namespace
}  // namespace quarn::automation::testing
