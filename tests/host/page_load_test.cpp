#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "history/boot_log/webview_boot_log.hpp"
#include "lib/app.hpp"
#include "shell/boot_stage.hpp"
#include "shell/main_window.hpp"
#include "support/fake_host.hpp"
#include "support/temp_home.hpp"

namespace quarn::lib {
namespace {

struct Mode {
    const char* name;
    std::optional<std::string> onboarding;
    std::optional<std::string> models;
    std::optional<std::string> script_with;  // none: no script injected
    std::vector<std::string> receipts;       // the events in the models receipt
};

std::vector<std::string> receipt_events(const testkit::TempHome& home) {
    std::vector<std::string> events;
    auto file = home.home() / "quarn" / "controlled-ui" / "models-interaction-v1.jsonl";
    if (!std::filesystem::exists(file)) return events;
    std::string text = testkit::read_file(file);
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        events.push_back(json::Map::parse(text.substr(start, end - start))["event"]);
        start = end + 1;
    }
    return events;
}

TEST(PageLoadHook, StagesLayoutAndTheFixtureScripts) {
    // As run wires it: the window code's stages go to the start-up log.
    shell::set_boot_stage_sink([](std::string_view stage, std::optional<std::string_view> detail) {
        history::record_webview_boot_event(stage, detail);
    });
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
        testkit::TempHome home;
        if (m.onboarding)
            home.env().set("QUARN_CODEX_ONBOARDING_ACCEPTANCE", *m.onboarding);
        else
            home.env().unset("QUARN_CODEX_ONBOARDING_ACCEPTANCE");
        if (m.models)
            home.env().set("QUARN_MODELS_INTERACTION_MODE", *m.models);
        else
            home.env().unset("QUARN_MODELS_INTERACTION_MODE");
        auto host = std::make_shared<testkit::FakeHost>();
        ASSERT_TRUE(host->build_window(shell::main_window_spec(true, {})));
        on_page_load(host, PageLoadEvent::started);
        on_page_load(host, PageLoadEvent::finished);
        host->run_main_tasks();
        std::string log = testkit::read_file(home.codex_home() / "quarn-webview-startup.jsonl");
        auto started = log.find("page-load-started"), finished = log.find("page-load-finished"),
             layout = log.find("webview-layout-ready");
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

}  // namespace
}  // namespace quarn::lib
