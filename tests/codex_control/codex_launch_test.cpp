#include "codex_control/codex_launch.hpp"
#include "codex_control/system_tool.hpp"

#include <gmock/gmock.h>

#include "codex_control/codex_world.hpp"
#include "voice/process_slot.hpp"

using namespace quarn;
using namespace quarn::codex_control;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// One text covers a missing bundle, a failing `open` and an absent `open`, so callers cannot tell
// these apart from the message.
constexpr const char* launch_failure = "未找到已验证的 Codex/ChatGPT 应用（open 失败）—— 请确认已安装";
// Recorded lines are the tool's name and its arguments joined by spaces, without shell quoting.
const std::string pgrep = R"(pgrep -f (Codex|ChatGPT)\.app/Contents/MacOS)";

std::vector<std::string> repeated(const std::string& line, std::size_t n) {
    return std::vector<std::string>(n, line);
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace

TEST(LaunchCodex, OpensTheBundle) {
    testkit::CodexWorld world;
    auto bundle = world.add_bundle({});
    ASSERT_TRUE(launch_codex());
    EXPECT_THAT(world.calls("open"), ElementsAre(ElementsAre(bundle.string())));
}

// The first start of a downloaded app waits for the system's signature check: `open` may take longer
// than the quick tools are given.
TEST(LaunchCodex, AnOpenThatOutlastsTheQuickToolsLimitStillLaunches) {
    testkit::CodexWorld world;
    world.add_bundle({});
    // Integer division rounds down and the added second makes up for it: a limit of 2500 ms would
    // give 3 s, so the sleep outlasts the limit whatever its value.
    world.set_state("open-sleep", std::to_string(tool_time_limit.count() / 1000 + 1));
    auto launched = launch_codex();
    EXPECT_TRUE(launched) << launched.error();
}

TEST(LaunchCodex, HandsTheVoiceBackendToTheApp) {
    testkit::CodexWorld world;
    auto bundle = world.add_bundle({.name = "ChatGPT.app"});
    *voice::PROCESS.lock().guard = voice::Process{.backend_base_url = "https://gw.example/v1", .pid = 7, .port = 4100};
    // The base URL has to travel as an `--env` argument placed before the bundle path; the pid and
    // port of the voice process are not passed on.
    ASSERT_TRUE(launch_codex());
    EXPECT_THAT(
        world.calls("open"),
        ElementsAre(ElementsAre("--env", "CODEX_APP_SERVER_CHATGPT_BASE_URL=https://gw.example/v1", bundle.string())));
}

TEST(LaunchCodex, Failures) {
    struct Case {
        const char* name;
        bool bundle;
        const char* open_exit;  // null: open missing
    };
    for (const Case& c :
         {Case{"no verified bundle", false, "0"}, Case{"open fails", true, "1"}, Case{"open missing", true, nullptr}}) {
        SCOPED_TRACE(c.name);
        testkit::CodexWorld world;
        if (c.bundle) world.add_bundle({});
        if (c.open_exit)
            world.set_state("open-exit", c.open_exit);
        else
            world.remove_tool("open");
        auto launched = launch_codex();
        ASSERT_FALSE(launched);
        EXPECT_EQ(launched.error(), launch_failure);
        // Without a verified bundle the function has to stop before it runs `open` at all, not
        // merely report the failure.
        if (!c.bundle) {
            EXPECT_TRUE(world.calls("open").empty());
        }
    }
}

TEST(FocusCodex, ActivatesTheBundleByItsName) {
    struct Case {
        const char* name;
        std::optional<std::string> bundle;
        const char* osascript_exit;  // null: missing
        std::optional<std::string> error;
        // Left empty where the call itself is not checked.
        std::optional<std::string> script;
    };
    // The name in the script is the bundle's file name without ".app", so a ChatGPT.app bundle is
    // addressed as "ChatGPT".
    const Case cases[] = {
        {"codex", "Codex.app", "0", {}, R"(tell application "Codex" to activate)"},
        {"chatgpt", "ChatGPT.app", "0", {}, R"(tell application "ChatGPT" to activate)"},
        {"app does not answer", "Codex.app", "1", "呼出 Codex 窗口失败（应用未响应）", {}},
        {"no bundle", {}, "0", "未找到已验证的 Codex/ChatGPT 应用", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::CodexWorld world;
        if (c.bundle) world.add_bundle({.name = *c.bundle});
        world.set_state("osascript-exit", c.osascript_exit);
        auto focused = focus_codex();
        // Success is mapped to an empty optional, so one comparison covers both the outcome and
        // the error text.
        EXPECT_EQ(focused ? std::optional<std::string>() : focused.error(), c.error);
        if (c.script) {
            EXPECT_THAT(world.calls("osascript"), ElementsAre(ElementsAre("-e", *c.script)));
        }
    }

    testkit::CodexWorld world;
    world.add_bundle({});
    world.remove_tool("osascript");
    auto focused = focus_codex();
    ASSERT_FALSE(focused);
    // A tool that cannot be started is reported with the system's reason, unlike one that runs and
    // exits non-zero, which means the app did not respond.
    EXPECT_EQ(focused.error(), "呼出 Codex 窗口失败: No such file or directory");
}

// A name with a quote or backslash stays one literal: nothing after it is read as script.
TEST(FocusCodex, AppleScriptQuotingKeepsTheNameOneString) {
    struct Case {
        const char* text;
        const char* quoted;
    };
    // Quotes and backslashes each gain a backslash. For `end\` this matters most: left alone, the
    // final backslash would escape the closing quote and the string would run on into the script.
    for (const Case& c : {
             Case{"Codex", R"("Codex")"},
             Case{R"(Co" to quit & "x)", R"("Co\" to quit & \"x")"},
             Case{R"(a\b)", R"("a\\b")"},
             Case{R"(end\)", R"("end\\")"},
             Case{"", R"("")"},
         }) {
        EXPECT_EQ(applescript_quote(c.text), c.quoted) << c.text;
    }
}

TEST(RestartCodex, IssuesTheSequenceOfTheCase) {
    // Both names are asked to quit, whichever bundle is installed, because the process pattern
    // matches either app.
    const std::string quit_codex = R"(osascript -e quit app "Codex")";
    const std::string quit_chatgpt = R"(osascript -e quit app "ChatGPT")";
    const std::string pkill = R"(pkill -f (Codex|ChatGPT)\.app/Contents/MacOS)";
    struct Case {
        const char* name;
        long running_checks;  // how many pgrep calls still see the app
        bool quit_ends_it;
        bool pkill_ends_it;
        std::vector<std::string> sequence;  // after the bundle path is known: "open" stands for the launch
        std::size_t pauses;
    };
    // The first pgrep decides whether there is anything to do. After the quit scripts comes a
    // check, then up to 25 rounds of pause and check, hence 26 pgrep lines; after pkill the same
    // pattern runs with up to 15 pauses and 16 checks. An app that survives both gives 25 + 15 =
    // 40 pauses. With four sightings, the first check uses one and the polls three, so the fourth
    // poll finds it gone after 3 pauses.
    const Case cases[] = {
        {"not running: nothing is quit or launched", 0, false, false, {pgrep}, 0},
        {"quits at once", 1000, true, false, {pgrep, quit_codex, quit_chatgpt, pgrep, "open"}, 0},
        {"ends after three checks", 4, false, false,
         concat({{pgrep, quit_codex, quit_chatgpt}, repeated(pgrep, 4), {"open"}}), 3},
        {"ignores the quit scripts, pkill ends it", 1000, false, true,
         concat({{pgrep, quit_codex, quit_chatgpt}, repeated(pgrep, 26), {pkill, pgrep, "open"}}), 25},
        {"survives pkill: launched anyway", 1000, false, false,
         concat({{pgrep, quit_codex, quit_chatgpt}, repeated(pgrep, 26), {pkill}, repeated(pgrep, 16), {"open"}}), 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::CodexWorld world;
        auto bundle = world.add_bundle({.with_cli = true});
        world.set_running_for(c.running_checks);
        if (c.quit_ends_it) world.set_state("quit-ends-it", "");
        if (c.pkill_ends_it) world.set_state("pkill-ends-it", "");
        std::vector<std::chrono::milliseconds> pauses;
        // The unusual 7 ms shows that the pauses follow the interval passed in, and the sleep just
        // notes each one.
        auto restarted = restart_codex_blocking({.poll = 7ms, .sleep = [&](auto pause) { pauses.push_back(pause); }});
        // An app that was not running also counts as success, even though nothing is launched.
        EXPECT_TRUE(restarted);
        auto expected = c.sequence;
        for (auto& line : expected)
            if (line == "open") line = "open " + bundle.string();
        EXPECT_THAT(world.sequence(), ElementsAreArray(expected));
        EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(c.pauses, 7ms));
    }
}

TEST(RestartCodex, ReportsTheLaunchOutcome) {
    testkit::CodexWorld world;
    // The opening check sees the app and the next one does not, so the restart gets past its early
    // return and reaches the launch, whose error must come through unchanged.
    world.set_running_for(1);  // running before the quit, no bundle to launch
    auto restarted = restart_codex_blocking({.sleep = [](auto) {}});
    ASSERT_FALSE(restarted);
    EXPECT_EQ(restarted.error(), launch_failure);
}
