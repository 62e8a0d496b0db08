// run: the fixture modes that replace the app, the single-instance hand-over, the application context
// made on its own thread, the host and its event loop.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "account/login_status.hpp"
#include "commands/dispatcher.hpp"
#include "fixtures/a1_acceptance.hpp"
#include "fixtures/a3_acceptance.hpp"
#include "history/boot_log/webview_boot_log.hpp"
#include "lib/app.hpp"
#include "lib/command_handlers.hpp"
#include "lib/redetect_fixture.hpp"
#include "platform/base/launch_args.hpp"
#include "platform/base/signals.hpp"
#include "platform/host_gtk/framework_commands.hpp"
#include "platform/host_gtk/gtk_host.hpp"
#include "platform/host_gtk/xdg_autostart.hpp"
#include "platform/log.hpp"
#include "platform/single_instance.hpp"
#include "shell/autostart.hpp"
#include "shell/boot_stage.hpp"
#include "shell/main_window.hpp"
#include "shell/updater/commands.hpp"

namespace quarn {
namespace {

constexpr std::size_t context_stack_bytes = 8 * 1024 * 1024;

// The build-time description of the app, made once before the host exists.
struct AppContext {
    host_gtk::AssetTable assets{};
    host_gtk::AssetTable icons{};
    std::string version{};
};

AppContext create_app_context() {
    AppContext context{
        .assets = page_assets::asset_table(), .icons = app_icons::asset_table(), .version = QUARN_PACKAGE_VERSION};
    if (!context.assets.find("/index.html")) throw std::runtime_error("the embedded page has no index.html");
    return context;
}

struct ContextJob {
    std::optional<AppContext> context;
    std::string failure;
};

AppContext create_context_on_own_thread() {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, context_stack_bytes);
    ContextJob job;
    pthread_t thread{};
    int started = pthread_create(
        &thread, &attr,
        [](void* data) -> void* {
            auto* job = static_cast<ContextJob*>(data);
            pthread_setname_np(pthread_self(), "app-context");
            try {
                job->context = create_app_context();
            } catch (const std::exception& e) {
                job->failure = e.what();
            } catch (...) {
                job->failure = "unknown failure";
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    if (started != 0) {
        std::fputs("unable to create thread with 8MiB stack\n", stderr);
        std::abort();
    }
    pthread_join(thread, nullptr);
    if (!job.context) {
        std::fprintf(stderr, "the generated application context failed during its creation: %s\n", job.failure.c_str());
        std::exit(101);
    }
    return std::move(*job.context);
}

std::vector<std::string> deep_links_in(const std::vector<std::string>& args) {
    std::vector<std::string> urls;
    for (const auto& a : args)
        if (host_gtk::is_deep_link(a)) urls.push_back(a);
    return urls;
}

// The loopback test build gives its page WebKit's stand-in microphone, so a voice call runs without
// a sound card.
#ifdef QUARN_MOCK_CAPTURE_DEVICES
constexpr bool mock_capture_devices = true;
#else
constexpr bool mock_capture_devices = false;
#endif

// The loopback test build's page logs its own timings to the console; a measuring test reads them in
// the app's output (WebKit writes them to stderr, whatever the setting's name says).
#ifdef QUARN_CONSOLE_TO_STDOUT
constexpr bool console_to_stdout = true;
#else
constexpr bool console_to_stdout = false;
#endif

// Only the loopback test build honours WebKit's inspector-server variables.
#ifdef QUARN_INSPECTOR_SERVER
constexpr bool inspector_server_allowed = true;
#else
constexpr bool inspector_server_allowed = false;
#endif

std::filesystem::path website_data_folder() {
    return std::filesystem::path(g_get_user_data_dir()) / "quarn" / "webview";
}

}  // namespace

int run(int argc, char** argv) {
    ignore_sigpipe();
    set_launch_args(argc, argv);
    lib::program_path() = argc > 0 && argv[0] ? argv[0] : "quarn";
    std::vector<std::string> args = launch_args();

    if (history::a1_acceptance::requested(args)) return history::a1_acceptance::run();
    if (history::a3_acceptance::requested(args)) return history::a3_acceptance::run();
    if (lib::redetect_fixture_requested(args)) {
        lib::run_redetect_fixture();
        return 0;
    }

    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    auto instance = SingleInstance::acquire(single_instance_folder(), {args, ec ? std::string() : cwd.string()});
    // A launch that cannot make sure it is the only one ends: two apps must never share one state.
    if (!instance) {
        log::write_line(instance.error());
        return 1;
    }
    if (instance->role() == SingleInstance::Role::handed_over) return 0;
    if (instance->role() == SingleInstance::Role::held_elsewhere) {
        log::line("single instance", "another instance is running but did not answer; not starting a second one");
        return 1;
    }

    // The page asks once it runs, a good half second from here: the answer is read by then.
    if (auto reading = account::start_login_status_read(); !reading) log::line("login status", reading.error());

    AppContext context = create_context_on_own_thread();
    auto executable = shell::current_executable().value_or(std::filesystem::path(lib::program_path()));
    if (auto registered = host_gtk::register_url_handler(executable); !registered)
        log::line("deep link", registered.error());

    if (!gtk_init_check(&argc, &argv)) {
        log::write_line("failed to build the application: cannot open the display");
        return 1;
    }
    g_set_prgname("quarn");
    g_set_application_name("Quarn");
    shell::set_boot_stage_sink(history::record_webview_boot_event);

    auto handlers = std::make_shared<shell::CommandHandlers>(lib::app_command_handlers());
    auto weak_app = std::make_shared<std::weak_ptr<Host>>();
    host_gtk::GtkHostOptions options{
        .assets = context.assets,
        .icons = context.icons,
        .website_data = website_data_folder(),
        .package_version = context.version,
        .launch_args = args,
        .executable = executable,
        .invoke =
            [handlers, weak_app](const std::string& cmd, const json::Map& args, host_gtk::Respond respond) {
                auto app = weak_app->lock();
                if (!app) {
                    respond(false, json::string_text("invalid args for command " + cmd));
                    return;
                }
                shell::dispatch_to(*handlers, cmd, shell::CallBody::from_json(json::Record(args)), app,
                                   [respond](shell::Answer answer) { respond(answer.ok, answer.json); });
            },
        .plugin_commands = shell::updater::updater_commands(
            std::make_shared<shell::updater::Updater>(shell::updater::default_updater_settings(context.version)),
            [weak_app] { return weak_app->lock(); }),
        .on_run_event =
            [weak_app](RunEvent event) {
                if (auto app = weak_app->lock()) lib::on_run_event(app, event);
            },
        .mock_capture_devices = mock_capture_devices,
        .console_to_stdout = console_to_stdout,
        .inspector_server_allowed = inspector_server_allowed,
    };
    auto host = std::make_shared<host_gtk::GtkHost>(std::move(options));
    AppHandle app = host;
    *weak_app = app;
    host->set_window_event_handler([weak_app](std::string_view label, WindowEvent event) {
        auto a = weak_app->lock();
        return a && shell::on_window_event(*a, label, event);
    });
    host->set_initial_deep_links(deep_links_in(args));

    if (instance->watch_fd() >= 0) {
        struct Watch {
            SingleInstance* instance;
            host_gtk::GtkHost* host;
            AppHandle app;
        };
        auto* watch = new Watch{&*instance, host.get(), app};
        g_unix_fd_add_full(
            G_PRIORITY_DEFAULT, instance->watch_fd(), G_IO_IN,
            [](gint, GIOCondition, gpointer data) -> gboolean {
                auto* w = static_cast<Watch*>(data);
                for (const auto& launch : w->instance->take_hand_overs()) {
                    lib::on_second_instance(w->app);
                    w->host->deliver_deep_links(deep_links_in(launch.args));
                }
                return G_SOURCE_CONTINUE;
            },
            watch, [](gpointer data) { delete static_cast<Watch*>(data); });
    }

    // A quit from the system (logout, a service manager) is a signal here: end the loop the same way
    // the tray's quit item does, so the exit events still stop the voice sidecar.
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
        g_unix_signal_add(
            signal_number,
            [](gpointer data) -> gboolean {
                static_cast<host_gtk::GtkHost*>(data)->exit(0);
                return G_SOURCE_CONTINUE;
            },
            host.get());
    }

    host->post_to_main([app] {
        if (auto ready = lib::setup_app(app); !ready) {
            log::write_line("Failed to setup app: " + ready.error());
            std::_Exit(1);
        }
    });
    int code = host->run();
    // Start-up threads are detached and may still run: leave without running static destructors
    // under them.
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace quarn
