/*
 * Tests what happens on each page load: the stages written to the start-up log, the layout fix,
 * and the auto-click scripts chosen by two environment variables. The first test calls the hook by
 * hand on a fake host and reads the log, the receipts and the injected scripts. The fixture tests
 * load a real page in a GtkHost, where the page sends back a "result" command that lands in the
 * fixture's result field. They spin the main loop until that report arrives and then compare its
 * clicks, flag and timers with the case.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <gtk/gtk.h>

#include <chrono>
#include <thread>

#include "history/boot_log/webview_boot_log.hpp"
#include "lib/app.hpp"
#include "platform/base/json.hpp"
#include "platform/host_gtk/asset_table.hpp"
#include "platform/host_gtk/gtk_host.hpp"
#include "shell/boot_stage.hpp"
#include "shell/main_window.hpp"
#include "support/fake_host.hpp"
#include "support/temp_home.hpp"

namespace quarn::test_page_assets {
// Supplies the pages that open_page serves, among them autoclick.html. It is declared by hand
// here, so the signature must stay in step with its definition.
host_gtk::AssetTable asset_table();
}

namespace quarn::lib {
namespace {

// One combination of the two environment variables with what the hook should leave behind. An
// empty onboarding or models means the variable is unset, not set to an empty string.
struct Mode {
    const char* name;
    std::optional<std::string> onboarding;
    std::optional<std::string> models;
    std::optional<std::string> script_with;  // none: no script injected
    std::vector<std::string> receipts;       // the events in the models receipt
};

// Keeps just the event names, in file order, so a receipt can be compared with a plain list.
std::vector<std::string> receipt_events(const testkit::TempHome& home) {
    std::vector<std::string> events;
    auto file = home.home() / "quarn" / "controlled-ui" / "models-interaction-v1.jsonl";
    for (const std::string& line : testkit::read_lines(file)) events.push_back(json::Map::parse(line)["event"]);
    return events;
}

TEST(PageLoadHook, StagesLayoutAndTheFixtureScripts) {
    // As run wires it: the window code's stages go to the start-up log.
    shell::set_boot_stage_sink([](std::string_view stage, std::optional<std::string_view> detail) {
        history::record_webview_boot_event(stage, detail);
    });
    // With both variables set, onboarding wins: its script is the one injected, and the models
    // receipt stops at the page-load event without "models-navigation-hook-installed".
    for (const Mode& m : {
             Mode{"no fixture", {}, {}, {}, {}},
             Mode{"onboarding", "installed", {}, "codex-onboarding-mac-install", {}},
             Mode{"models",
                  {},
                  "control",
                  "nav-models",
                  {"models-webview-page-load-finished", "models-navigation-hook-installed"}},
             Mode{
                 "both", "installed", "control", "codex-onboarding-mac-install", {"models-webview-page-load-finished"}},
         }) {
        // A fresh home for each mode, so the log and the receipt hold this mode's lines alone.
        testkit::TempHome home;
        if (m.onboarding)
            home.env().set("QUARN_CODEX_ONBOARDING_ACCEPTANCE", *m.onboarding);
        else
            home.env().unset("QUARN_CODEX_ONBOARDING_ACCEPTANCE");
        // Unsetting matters as much as setting: a value inherited from the shell that runs the
        // tests would otherwise choose a script.
        if (m.models)
            home.env().set("QUARN_MODELS_INTERACTION_MODE", *m.models);
        else
            home.env().unset("QUARN_MODELS_INTERACTION_MODE");
        auto host = std::make_shared<testkit::FakeHost>();
        ASSERT_TRUE(host->build_window(shell::main_window_spec(true, {})));
        on_page_load(host, PageLoadEvent::started);
        on_page_load(host, PageLoadEvent::finished);
        // Runs the layout fix that the finished load queued; without this the log would have no
        // layout stage.
        host->run_main_tasks();
        std::string log = testkit::read_file(home.codex_home() / "quarn-webview-startup.jsonl");
        auto started = log.find("page-load-started"), finished = log.find("page-load-finished"),
             layout = log.find("webview-layout-ready");
        // find returns npos, the largest value, for a missing stage. The two comparisons catch a
        // missing started or finished, but a missing layout would pass as "last", hence the
        // separate check.
        EXPECT_TRUE(started < finished && finished < layout && layout != std::string::npos) << m.name << "\n" << log;
        auto scripts = host->window("main")->scripts;
        if (m.script_with) {
            ASSERT_EQ(scripts.size(), 1u) << m.name;
            EXPECT_THAT(scripts[0], testing::HasSubstr(*m.script_with)) << m.name;
        } else {
            EXPECT_TRUE(scripts.empty()) << m.name;
        }
        EXPECT_EQ(receipt_events(home), m.receipts) << m.name;
    }
}

// The auto-click scripts as the hook injects them, run in a real page (tests/host/page/autoclick.html
// describes its cases). The page reports what was clicked once nothing more can happen.
struct ClickCase {
    const char* name;
    std::optional<std::string> onboarding{};  // the fixture modes
    std::optional<std::string> models{};
    std::string page_case{};
    int hooks = 1;                  // how often the hook runs for each load event of the one page
    std::string clicks = "[]";      // what the page saw clicked, in order
    bool flag = false;              // the shared started flag afterwards
    // Left empty when the case makes no claim about timers.
    std::optional<bool> stopped{};  // every timer of the scripts stopped
};

constexpr std::string_view install = "codex-onboarding-mac-install";

// A click the page saw; `at_once`: before the hook's scripts had returned.
std::string click(std::string_view testid, bool at_once = false, std::string_view by = "script", int index = 0) {
    // Builds the JSON object the page is expected to report. click("nav-models") gives index 0, by
    // "script", enabled true and before_hook false. Index 0 is what pins the click to the first of
    // several copies.
    return fmt::format(R"({{"testid":"{}","index":{},"by":"{}","enabled":true,"before_hook":{}}})", testid, index, by,
                       at_once);
}

// Describes a button for the page to make. The cases use "enabled" and "disabled" for one that is
// there from the start, and "later" for one that appears afterwards.
std::string button(std::string_view testid, std::string_view state, int copies = 1) {
    return fmt::format(R"({{"testid":"{}","state":"{}","copies":{}}})", testid, state, copies);
}

class PageLoadAutoClick : public testing::Test {
protected:
    // gtk_init_check returns false where gtk_init would end the process. A fatal failure in SetUp
    // also keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display (the GUI tests run under Xvfb)";
    }

    // Spins the main loop until `done` holds or the limit passes.
    static bool spin_until(const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            // FALSE makes the iteration return at once when nothing is pending. A blocking one
            // could sleep past the 30 s limit if no event came; the short sleep below keeps the
            // loop from using a whole core.
            g_main_context_iteration(nullptr, FALSE);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    bool await_report() {
        return spin_until([&] { return result.has_value(); });
    }

    // The auto-click page with `page_case`, the real hook run `hooks` times for every load event of it.
    std::shared_ptr<host_gtk::GtkHost> open_page(const std::string& page_case, int hooks = 1) {
        // Drops the report of the previous case, which would otherwise satisfy await_report before
        // this page has loaded.
        result.reset();
        host_gtk::GtkHostOptions options{
            .assets = test_page_assets::asset_table(),
            .icons = app_icons::asset_table(),
            .invoke =
                [this](const std::string& cmd, const json::Map& args, host_gtk::Respond respond) {
                    // The page's answer arrives here as an ordinary command. Each command gets a
                    // successful null, whatever its name. The callback writes through this, so a
                    // host must not outlive the fixture; the tests hold theirs in local variables.
                    if (cmd == "result") result = args;
                    respond(true, "null");
                },
        };
        auto host = std::make_shared<host_gtk::GtkHost>(std::move(options));
        // The host's own window carries this hook, so a shared pointer here would form a cycle and
        // the host would never be destroyed. Once the host is gone, the hook does nothing.
        std::weak_ptr<host_gtk::GtkHost> weak = host;
        auto hook = [weak, hooks](PageLoadEvent event) {
            auto app = weak.lock();
            if (!app) return;
            // Repeating the call for the same event puts several copies of a script on one page,
            // which is how the cases show that two copies still click once.
            for (int i = 0; i < hooks; ++i) on_page_load(app, event);
            // Scripts run in the order they are sent: the page hears of the hook after the hook's scripts ran.
            if (event == PageLoadEvent::finished) (void)app->eval_script("main", "window.__afterHook()");
        };
        // The case goes in through an init script, so a reloaded page receives it again. The text
        // is pasted in as a JavaScript expression and must be a valid object.
        EXPECT_TRUE(host->build_window(WindowSpec{
            .label = "main",
            .page = "autoclick.html",
            .title = "t",
            .size = {400, 300},
            .init_scripts = {"window.__autoclickCase = " + page_case + ";"},
            .on_page_load = hook,
        }));
        return host;
    }

    static void set_modes(testkit::TempHome& home, const std::optional<std::string>& onboarding,
                          const std::optional<std::string>& models) {
        // Both variables are written each time, so a mode that is absent is removed rather than
        // left as it was.
        for (const auto& [name, mode] : {std::pair{"QUARN_CODEX_ONBOARDING_ACCEPTANCE", onboarding},
                                         std::pair{"QUARN_MODELS_INTERACTION_MODE", models}}) {
            if (mode)
                home.env().set(name, *mode);
            else
                home.env().unset(name);
        }
    }

    void run_cases(const std::vector<ClickCase>& cases) {
        for (const ClickCase& c : cases) {
            testkit::TempHome home;
            set_modes(home, c.onboarding, c.models);
            auto host = open_page(c.page_case, c.hooks);
            // A page that stays silent for 30 s ends this call, and the cases after it are not
            // run.
            ASSERT_TRUE(await_report()) << c.name << ": the page never reported";
            const json::Map& out = *result;
            // The whole list is compared as parsed JSON: key order and spacing don't matter, but a
            // second click or a different order fails.
            EXPECT_EQ(out["clicks"], json::Map::parse(c.clicks)) << c.name;
            EXPECT_EQ(out["flag"], c.flag) << c.name;
            if (c.stopped) {
                // A page that started no timers passes as stopped, since nothing in the list
                // contradicts it.
                bool all = true;
                for (const auto& timer : out["timers"]) all = all && timer["cleared"].get<bool>();
                EXPECT_EQ(all, *c.stopped) << c.name << ": " << out["timers"].dump();
            }
        }
    }

    // Arguments of the last "result" command; empty means the page has not reported since the last
    // reset.
    std::optional<json::Map> result;
};

// The started flag guards the click. Whoever sets it first, a script or the page itself, is the
// only one to click, and the flag stays set afterwards. A disabled button is waited for and not
// clicked early, which is why those clicks have before_hook false while a button ready at once is
// clicked before the hook returns.
TEST_F(PageLoadAutoClick, OnboardingInstallButtonIsClickedOnceWhenEnabled) {
    const std::string installed = "installed";
    run_cases({
        {.name = "disabled at first, enabled 300 ms after the hook",
         .onboarding = installed,
         .page_case = "{\"buttons\":[" + button(install, "disabled") + "]}",
         .clicks = "[" + click(install) + "]",
         .flag = true,
         .stopped = true},
        {.name = "there at once, the hook run twice on the one page",
         .onboarding = installed,
         .page_case = "{\"buttons\":[" + button(install, "enabled") + "]}",
         .hooks = 2,
         .clicks = "[" + click(install, true) + "]",
         .flag = true},
        {.name = "disabled at first, the hook run twice: both scripts wait, one clicks",
         .onboarding = installed,
         .page_case = "{\"buttons\":[" + button(install, "disabled") + "]}",
         .hooks = 2,
         .clicks = "[" + click(install) + "]",
         .flag = true},
        {.name = "the page's own auto-click came first",
         .onboarding = installed,
         .page_case = "{\"page_claims\":true,\"buttons\":[" + button(install, "enabled") + "]}",
         .clicks = "[" + click(install, true, "page") + "]",
         .flag = true},
        {.name = "two buttons appear late: only the first is clicked",
         .onboarding = installed,
         .page_case = "{\"buttons\":[" + button(install, "later", 2) + "]}",
         .clicks = "[" + click(install) + "]",
         .flag = true,
         .stopped = true},
        {.name = "both fixture modes: only the install button",
         .onboarding = installed,
         .models = "control",
         .page_case = "{\"buttons\":[" + button("nav-models", "enabled") + "," + button(install, "disabled") + "]}",
         .clicks = "[" + click(install) + "]",
         .flag = true,
         .stopped = true},
        {.name = "no fixture mode",
         .page_case = "{\"buttons\":[" + button(install, "enabled") + "," + button("nav-models", "enabled") + "]}"},
    });
}

// The models script neither sets the flag nor obeys it. In the first and last cases the flag stays
// false after a click; in the second the page has already set it, and the nav item is clicked all
// the same.
TEST_F(PageLoadAutoClick, ModelsNavigationIsClickedAsSoonAsItExistsWithoutTheFlag) {
    const std::string control = "control";
    run_cases({
        {.name = "two nav items appear late: the first is clicked once",
         .models = control,
         .page_case = "{\"buttons\":[" + button("nav-models", "later", 2) + "]}",
         .clicks = "[" + click("nav-models") + "]",
         .stopped = true},
        {.name = "there at once while the onboarding flag is set; the install button is left alone",
         .models = control,
         .page_case = "{\"page_claims\":true,\"buttons\":[" + button(install, "enabled") + "," +
                      button("nav-models", "enabled") + "]}",
         .clicks = "[" + click(install, true, "page") + "," + click("nav-models", true) + "]",
         .flag = true},
        {.name = "mutation mode",
         .models = "mutation",
         .page_case = "{\"buttons\":[" + button("nav-models", "later") + "]}",
         .clicks = "[" + click("nav-models") + "]",
         .stopped = true},
    });
}

// The scripts fix their deadline from the page clock (Date.now); the page moves its clock forward
// instead of waiting 30 s.
TEST_F(PageLoadAutoClick, ScriptsGiveUpThirtySecondsAfterTheyStart) {
    // Names one variable and the button its script looks for.
    struct Deadline {
        std::optional<std::string> onboarding{};
        std::optional<std::string> models{};
        std::string_view testid{};
    };
    for (const Deadline& d : {Deadline{"installed", {}, install}, Deadline{{}, "control", "nav-models"}}) {
        // The two jumps sit on either side of the 30 s deadline. After 29,000 ms the late button
        // is still clicked; after 30,100 ms the script has given up and the click list stays
        // empty. The timers are stopped in both.
        for (int jump_ms : {29'000, 30'100}) {
            bool passed = jump_ms >= 30'000;
            run_cases({{
                .name = passed ? "the button appears after the deadline" : "the button appears before the deadline",
                .onboarding = d.onboarding,
                .models = d.models,
                .page_case =
                    fmt::format(R"({{"clock_jump_ms":{},"buttons":[{}]}})", jump_ms, button(d.testid, "later")),
                .clicks = passed ? "[]" : "[" + click(d.testid) + "]",
                .flag = !passed && d.onboarding.has_value(),
                .stopped = true,
            }});
        }
    }
}

// The modes are read at every finished load, and every page life gets its own flag.
TEST_F(PageLoadAutoClick, EveryReloadGetsTheScriptsOfTheModesThen) {
    testkit::TempHome home;
    set_modes(home, {}, {});
    auto host = open_page("{\"buttons\":[" + button(install, "disabled") + "]}");
    ASSERT_TRUE(await_report());
    // The first load has no mode, so the install button is left alone; this is the baseline for
    // the reloads.
    EXPECT_EQ((*result)["clicks"], json::Map::array());
    // Set while the page is already open, so only a hook that reads the variable on each load can
    // notice it.
    home.env().set("QUARN_CODEX_ONBOARDING_ACCEPTANCE", "installed");
    // The second reload shows that the flag set by the first one is gone with its page; had it
    // survived, the button would not be clicked again.
    for (int load = 0; load < 2; ++load) {
        // Must come before the reload, or await_report would return at once with the old report.
        result.reset();
        ASSERT_TRUE(host->eval_script("main", "location.reload()"));
        ASSERT_TRUE(await_report()) << "reload " << load;
        EXPECT_EQ((*result)["clicks"], json::Map::parse("[" + click(install) + "]")) << "reload " << load;
    }
}

}  // namespace
}  // namespace quarn::lib
