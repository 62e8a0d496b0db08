// The main window's page-load hook: start-up stages, the layout fix after each load, and the
// auto-click scripts of two acceptance fixtures.
#include "fixtures/models_interaction.hpp"
#include "fixtures/onboarding_fixture.hpp"
#include "history/boot_log/webview_boot_log.hpp"
#include "lib/app.hpp"
#include "shell/main_window.hpp"

namespace quarn::lib {
namespace {

// Clicks the first element with the test id once it exists (and, with a flag, is enabled), for 30 s.
std::string auto_click_script(std::string_view test_id, bool onboarding) {
    std::string script = R"JS((function () {
  var deadline = Date.now() + 30000;
  function attempt() {
    var el = document.querySelector('[data-testid="@ID@"]');
    if (el@GUARD@) {
      @FLAG@el.click();
      return true;
    }
    return false;
  }
  if (attempt()) return;
  var timer = setInterval(function () {
    if (Date.now() >= deadline || attempt()) clearInterval(timer);
  }, 100);
})();)JS";
    auto put = [&](std::string_view marker, std::string_view value) {
        script.replace(script.find(marker), marker.size(), value);
    };
    put("@ID@", test_id);
    put("@GUARD@", onboarding ? " && !el.disabled && !window.__quarnCodexOnboardingAutoClickStarted" : "");
    put("@FLAG@", onboarding ? "window.__quarnCodexOnboardingAutoClickStarted = true;\n      " : "");
    return script;
}

}  // namespace

void on_page_load(const AppHandle& app, PageLoadEvent event) {
    if (event == PageLoadEvent::started) {
        history::record_webview_boot_event("page-load-started", std::nullopt);
        return;
    }
    history::record_webview_boot_event("page-load-finished", std::nullopt);
    shell::queue_layout_fix(*app);
    auto models_mode = history::models_interaction_acceptance_mode();
    if (models_mode)
        history::record_models_interaction_event("models-webview-page-load-finished", std::nullopt, 0, "window=main");
    if (codex_control::codex_onboarding_acceptance_mode()) {
        (void)app->eval_script(shell::main_window_label, auto_click_script("codex-onboarding-mac-install", true));
    } else if (models_mode) {
        history::record_models_interaction_event("models-navigation-hook-installed", std::nullopt, 0,
                                                 "selector=nav-models");
        (void)app->eval_script(shell::main_window_label, auto_click_script("nav-models", false));
    }
}

}  // namespace quarn::lib
