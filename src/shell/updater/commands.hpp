// commands.hpp — the updater's two framework commands as the page calls them:
// "plugin:updater|check" answers null or {version, currentVersion, date, body};
// "plugin:updater|download_and_install" {onEvent} broadcasts the download's events on the event the
// page named and answers null once the new bundle is in place. Both run on a thread of their own and
// answer from it; a failure answers with its text.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/base/json.hpp"
#include "platform/host.hpp"
#include "shell/updater/updater.hpp"

namespace quarn::shell::updater {

inline constexpr std::string_view check_command = "plugin:updater|check";
inline constexpr std::string_view download_and_install_command = "plugin:updater|download_and_install";

using PluginCommand =
    std::function<void(const json::Map& args, std::function<void(bool ok, std::string json)> respond)>;

// `app` gives the handle that broadcasts the events (it may be set after the commands are made).
std::map<std::string, PluginCommand, std::less<>> updater_commands(std::shared_ptr<Updater> updater,
                                                                   std::function<AppHandle()> app);

}  // namespace quarn::shell::updater
