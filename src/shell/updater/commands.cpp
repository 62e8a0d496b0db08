#include "shell/updater/commands.hpp"

#include "platform/log.hpp"
#include "platform/thread.hpp"

namespace quarn::shell::updater {
namespace {

using Respond = std::function<void(bool ok, std::string json)>;

void run_on_thread(Respond respond, std::function<void(Respond)> work) {
    auto started = start_thread("updater", [respond, work] { work(respond); });
    if (!started) respond(false, json::string_text("cannot start the updater: " + started.error()));
}

}  // namespace

std::map<std::string, PluginCommand, std::less<>> updater_commands(std::shared_ptr<Updater> updater,
                                                                   std::function<AppHandle()> app) {
    std::map<std::string, PluginCommand, std::less<>> commands;
    commands.emplace(std::string(check_command), [updater](const json::Map&, Respond respond) {
        run_on_thread(std::move(respond), [updater](Respond answer) {
            auto offer = updater->check();
            if (!offer)
                answer(false, json::string_text(offer.error()));
            else
                answer(true, *offer ? json::dump((*offer)->to_json()) : "null");
        });
    });
    commands.emplace(std::string(download_and_install_command), [updater, app](const json::Map& args, Respond respond) {
        auto named = args.find("onEvent");
        if (named == args.end() || !named->is_string() || named->get<std::string>().empty()) {
            respond(false, json::string_text("onEvent must name the event that receives the download's progress"));
            return;
        }
        std::string event = named->get<std::string>();
        run_on_thread(std::move(respond), [updater, app, event](Respond answer) {
            AppHandle handle = app();
            auto done = updater->download_and_install([&](const DownloadEvent& e) {
                if (!handle) return;
                if (auto sent = handle->emit(event, e.to_json()); !sent) log::line("updater", sent.error());
            });
            if (!done) log::line("updater", "the update was not installed: " + done.error());
            answer(done.has_value(), done ? "null" : json::string_text(done.error()));
        });
    });
    return commands;
}

}  // namespace quarn::shell::updater
