// framework_commands.hpp — the "plugin:<group>|<command>" calls the page makes, checked against the
// permission set of the main window before they run.
// Built are only the commands a page feature calls: the version query, deep links, the save dialog
// with the text files it unlocks, the opener, restart and the maximise toggle. Plugins built outside
// the host (the updater) bring their commands as handlers.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"
#include "platform/host.hpp"

namespace quarn::host_gtk {

// A plugin's command: answers once through `respond`, from any thread.
using PluginCommand =
    std::function<void(const json::Map& args, std::function<void(bool ok, std::string json)> respond)>;
using PluginCommands = std::map<std::string, PluginCommand, std::less<>>;

struct FrameworkState {
    PluginCommands plugins{};  // by full name ("plugin:updater|check")
    std::vector<std::string> deep_links{};
    std::set<std::string> picked_paths{};  // the fs scope: paths the user chose in a save dialog
    bool restart_requested = false;
};

struct FrameworkCall {
    std::string cmd{};
    json::Map args = json::Map::object();
    std::string window_label{};
    void* window = nullptr;  // the GtkWindow of the calling page
};

// Granted to the window labelled "main" only.
bool permission_granted(std::string_view cmd, std::string_view window_label);

// URLs the opener may hand on: mailto:, tel:, http:// and https://.
bool opener_allows(std::string_view url);
[[nodiscard]] Result<void> open_with_system(const std::string& url);

// A launch argument that is a URL of the app's deep-link scheme ("quarn:").
bool is_deep_link(std::string_view arg);

// What a restart starts the program with: its launch arguments less "--autostart" (a restart follows
// something the user did at the window) and less deep-link URLs (their one-time codes and tokens were
// used by the first start).
std::vector<std::string> relaunch_args(const std::vector<std::string>& launch_args);

// The folder a save dialog opens in for its `defaultPath`: the path's own folder when it is absolute,
// else that folder under `home` (a bare file name means the home folder itself, never the process's
// working folder).
std::filesystem::path save_dialog_folder(const std::string& default_path, const std::filesystem::path& home);

// Answers the call exactly once through `respond` (ok with the JSON value, or the rejection text).
void handle_framework_command(Host& host, FrameworkState& state, const FrameworkCall& call,
                              std::function<void(bool, std::string)> respond);

}  // namespace quarn::host_gtk
