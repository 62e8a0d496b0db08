// setup_app and the shell's reactions to the run loop and to a second launch.
#include "codex_config/curated_source.hpp"
#include "codex_config/first_run_defaults.hpp"
#include "codex_config/sync/keeper.hpp"
#include "codex_control/codex_install.hpp"
#include "codex_control/status_threads.hpp"
#include "fixtures/models_interaction.hpp"
#include "lib/app.hpp"
#include "platform/thread.hpp"
#include "shell/app_globals.hpp"
#include "shell/autostart.hpp"
#include "shell/main_window.hpp"
#include "shell/tray_menu.hpp"
#include "voice/process_slot.hpp"
#include "voice/start_admission.hpp"

namespace quarn::lib {

std::string& program_path() {
    static std::string path = "quarn";
    return path;
}

Result<void> setup_app(const AppHandle& app) {
    shell::set_client_version(app->package_version());
    if (history::models_interaction_acceptance_mode())
        history::record_models_interaction_event("models-app-started", std::nullopt, 0,
                                                 history::models_app_started_detail(shell::client_version()));
    shell::set_app_handle(app);

    std::vector<std::string> args_with_program{program_path()};
    for (auto& a : app->launch_args()) args_with_program.push_back(a);
    std::weak_ptr<Host> weak = app;
    TRY(shell::build_main_window(*app, shell::main_window_visible(args_with_program), [weak](PageLoadEvent event) {
        if (auto a = weak.lock()) on_page_load(a, event);
    }));

    TRY(start_thread("autostart",
                     [app] { shell::maybe_enable_autostart_first_run(*app, shell::current_executable()); }));
    TRY(start_thread("first run defaults", [] { codex_config::first_run_apply_recommended_defaults(); }));
    codex_config::init_quarn_curated_source(app);
    TRY(codex_control::start_codex_prewarm(app));
    TRY(codex_config::start_keeper());

    TRY(shell::build_tray(app, codex_control::codex_tray_actions()));
    TRY(codex_control::start_codex_status_poller(app, std::string(shell::tray_codex_item)));
    return {};
}

void on_run_event(const AppHandle& app, RunEvent event) {
    switch (event) {
        case RunEvent::exit_requested:
        case RunEvent::exit:
            voice::START_EPOCH.fetch_add(1, std::memory_order_seq_cst);
            (void)voice::stop_after_cancel();
            break;
        case RunEvent::reopen:
            shell::show_main_window(*app);
            break;
        case RunEvent::other:
            break;
    }
}

void on_second_instance(const AppHandle& app) {
    shell::show_main_window(*app);
}

}  // namespace quarn::lib
