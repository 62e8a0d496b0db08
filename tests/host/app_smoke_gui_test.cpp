// The built app under a headless display, with a temporary home: its window and page, the start-up
// log, a second launch, "--autostart", and the redetect fixture that needs no display at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <csignal>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/base/json.hpp"
#include "platform/process.hpp"
#include "support/temp_home.hpp"

extern char** environ;

namespace quarn {
namespace {

using namespace std::chrono_literals;

class RunningApp {
public:
    explicit RunningApp(std::vector<std::string> args) {
        args.insert(args.begin(), QUARN_APP);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        m_ok = ::posix_spawn(&m_pid, QUARN_APP, nullptr, nullptr, argv.data(), environ) == 0;
    }
    ~RunningApp() { (void)terminate(); }
    // Sends SIGTERM and returns the wait status (once).
    int terminate() {
        if (!m_ok) return -1;
        m_ok = false;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        return status;
    }
    bool started() const { return m_ok; }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = 0;
    bool m_ok = false;
};

std::vector<std::string> stages(const testkit::TempHome& home) {
    std::vector<std::string> out;
    auto file = home.codex_home() / "quarn-webview-startup.jsonl";
    // A line still being written does not parse yet; it is skipped.
    for (const std::string& line : testkit::read_lines(file))
        if (auto record = json::parse_strict(line)) out.push_back((*record)["stage"]);
    return out;
}

bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit = 40s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

bool has(const std::vector<std::string>& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The viewable toplevel of process `pid` as X lists it: `0x… "Quarn": ("quarn" "Quarn")  960x640+…`. Other
// GUI tests may show windows on the same display at the same time, hence the owner check.
std::string main_window_line(pid_t pid) {
    auto tree = process::run({.argv = {"xwininfo", "-root", "-tree"}, .timeout = 10s});
    if (!tree) return "";
    std::string line;
    std::size_t start = 0;
    while (start < tree->out.size()) {
        auto end = tree->out.find('\n', start);
        std::string l = tree->out.substr(start, end - start);
        if (l.find("\"Quarn\": (\"quarn\" \"Quarn\")") != std::string::npos && l.find("10x10") == std::string::npos) {
            auto id_start = l.find("0x");
            std::string id = l.substr(id_start, l.find(' ', id_start) - id_start);
            auto owner = process::run({.argv = {"xprop", "-id", id, "_NET_WM_PID"}, .timeout = 10s});
            // The tree lists unmapped windows too: a window built hidden is there, just not viewable.
            auto state = process::run({.argv = {"xwininfo", "-id", id}, .timeout = 10s});
            if (owner && owner->out.find("= " + std::to_string(pid) + "\n") != std::string::npos && state &&
                state->out.find("Map State: IsViewable") != std::string::npos)
                line = l;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return line;
}

TEST(AppSmoke, OpensItsWindowShowingThePageAndLogsEveryStage) {
    testkit::TempHome home;
    RunningApp app({});
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(wait_for([&] {
        auto s = stages(home);
        return has(s, "page-load-finished") && has(s, "dom-ready") && has(s, "script-injected") &&
               has(s, "root-committed");
    })) << testing::PrintToString(stages(home));
    auto seen = stages(home);
    ASSERT_GE(seen.size(), 4u);
    EXPECT_THAT(std::vector<std::string>(seen.begin(), seen.begin() + 3),
                testing::ElementsAre("window-build-started", "window-built", "webview-layout-ready"));
    auto at = [&](std::string_view s) { return std::find(seen.begin(), seen.end(), s) - seen.begin(); };
    EXPECT_LT(at("page-load-started"), at("page-load-finished"));
    EXPECT_LT(at("window-built"), at("page-load-started"));
    EXPECT_LT(at("script-injected"), at("root-committed"));

    ASSERT_TRUE(wait_for([&] { return !main_window_line(app.pid()).empty(); }));
    EXPECT_THAT(main_window_line(app.pid()), testing::HasSubstr("960x640"));

    // Keep a screenshot beside the build and check it is not blank; on a loaded machine the first paint
    // can come seconds after the page committed, so the shot is taken again until it shows something.
    std::filesystem::create_directories(QUARN_SCREEN_DIR);
    std::string shot = std::string(QUARN_SCREEN_DIR) + "/main-window.png";
    std::string line = main_window_line(app.pid());
    std::string id = line.substr(line.find("0x"), line.find(' ', line.find("0x")) - line.find("0x"));
    double deviation = 0;
    for (int attempt = 0; attempt < 20 && deviation <= 0.01; ++attempt) {
        std::this_thread::sleep_for(1s);
        auto taken = process::run({.argv = {"import", "-window", id, shot}, .timeout = 20s});
        ASSERT_TRUE(taken && taken->success()) << (taken ? taken->err : taken.error());
        auto spread =
            process::run({.argv = {"convert", shot, "-format", "%[fx:standard_deviation]", "info:"}, .timeout = 20s});
        ASSERT_TRUE(spread && spread->success());
        deviation = std::stod(spread->out);
    }
    EXPECT_GT(deviation, 0.01) << "the window looks blank: " << shot;

    // A second launch (as the link handler starts it) hands over to this one and ends; this one shows its
    // window again and passes the link to the page.
    auto before = stages(home).size();
    auto second = process::run({.argv = {QUARN_APP, "quarn://auth?code=handed-over"}, .timeout = 20s});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->exit_code, 0) << second->err;
    // Looked for among the new records: the page's watchdog may log its reload in between on a slow run.
    ASSERT_TRUE(wait_for([&] {
        auto now = stages(home);
        return std::any_of(now.begin() + std::min(before, now.size()), now.end(),
                           [](const std::string& s) { return s.starts_with("webview-layout-"); });
    })) << testing::PrintToString(stages(home));
}

TEST(AppSmoke, AutostartBuildsTheWindowHiddenAndASecondLaunchShowsIt) {
    testkit::TempHome home;
    RunningApp app({"--autostart"});
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(wait_for([&] { return has(stages(home), "dom-ready"); })) << testing::PrintToString(stages(home));
    EXPECT_EQ(main_window_line(app.pid()), "");
    auto second = process::run({.argv = {QUARN_APP}, .timeout = 20s});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->exit_code, 0);
    ASSERT_TRUE(wait_for([&] { return !main_window_line(app.pid()).empty(); }));
    EXPECT_THAT(main_window_line(app.pid()), testing::HasSubstr("960x640"));
}

TEST(AppSmoke, RedetectFixturePrintsItsReceiptWithoutADisplay) {
    testkit::TempHome home;
    auto run = process::run({.argv = {QUARN_APP, "--quarn-controlled-ui=redetect-v1"},
                             .env_unset = {"DISPLAY", "WAYLAND_DISPLAY", "QUARN_CONTROLLED_UI_FIXTURE"},
                             .timeout = 30s});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exit_code, 0) << run->err;
    auto receipt = json::parse_strict(run->out);
    ASSERT_TRUE(receipt) << run->out;
    EXPECT_EQ((*receipt)["schema"], "quarn-controlled-redetect-v1");
    EXPECT_EQ((*receipt)["invocation"], "redetect_codex");
    EXPECT_EQ((*receipt)["network_accessed"], false);
    EXPECT_TRUE((*receipt)["status"].contains("installed"));
    EXPECT_TRUE(run->out.starts_with(
        R"({"schema":"quarn-controlled-redetect-v1","fixture":"redetect-v1","platform":"macos","invocation":"redetect_codex","auth_required":false,"session_created":false,"network_accessed":false,"status":{)"));
    EXPECT_EQ(testkit::read_file(home.home() / "quarn" / "controlled-ui" / "redetect-v1.json"), run->out);
    EXPECT_FALSE(std::filesystem::exists(home.codex_home() / "quarn-webview-startup.jsonl"));

    // Without a home the receipt is still printed; a leading blank in the variable selects nothing.
    auto no_home = process::run({.argv = {QUARN_APP},
                                 .env_set = {{"QUARN_CONTROLLED_UI_FIXTURE", "redetect-v1"}},
                                 .env_unset = {"HOME", "DISPLAY"},
                                 .timeout = 30s});
    ASSERT_TRUE(no_home);
    EXPECT_EQ(no_home->exit_code, 0);
    EXPECT_TRUE(no_home->out.starts_with("{\"schema\""));
    auto blank = process::run({.argv = {QUARN_APP},
                               .env_set = {{"QUARN_CONTROLLED_UI_FIXTURE", " redetect-v1"}},
                               .env_unset = {"DISPLAY", "WAYLAND_DISPLAY"},
                               .timeout = 30s});
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->out, "");  // no fixture: the app starts, finds no display and ends
    EXPECT_NE(blank->exit_code, 0);
}

// Checked before the display is opened: a runtime folder that is a link never lets a second app run.
TEST(AppSmoke, ARuntimeFolderThatIsALinkStopsTheStart) {
    testkit::TempHome home;
    auto elsewhere = home.root() / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, home.root() / "run" / "quarn");
    auto run = process::run({.argv = {QUARN_APP}, .env_unset = {"DISPLAY", "WAYLAND_DISPLAY"}, .timeout = 30s});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exit_code, 1);
    EXPECT_THAT(run->err, testing::HasSubstr("is a symbolic link"));
    EXPECT_THAT(run->err, testing::Not(testing::HasSubstr("display")));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

TEST(AppSmoke, AQuitFromTheSystemEndsThroughTheExitEvents) {
    testkit::TempHome home;
    RunningApp app({});
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(wait_for([&] { return has(stages(home), "dom-ready"); })) << testing::PrintToString(stages(home));
    int status = app.terminate();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal instead of leaving its loop";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quarn
