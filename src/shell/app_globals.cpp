/*
 * Keeps two write-once values behind one mutex; the getters return copies, so no caller holds a
 * reference into the guarded state.
 */
#include "shell/app_globals.hpp"

#include <mutex>
#include <optional>

namespace quarn::shell {
namespace {

std::mutex g_mutex;
std::optional<std::string> CLIENT_VERSION;
AppHandle APP_HANDLE;

}  // namespace

void set_client_version(std::string version) {
    std::lock_guard lock(g_mutex);
    // The first value wins, and an empty string counts as set because the optional is tested, not
    // the text.
    if (!CLIENT_VERSION) CLIENT_VERSION = std::move(version);
}

std::string client_version() {
    std::lock_guard lock(g_mutex);
    return CLIENT_VERSION ? *CLIENT_VERSION : std::string(fallback_client_version);
}

void set_app_handle(AppHandle handle) {
    std::lock_guard lock(g_mutex);
    if (!APP_HANDLE) APP_HANDLE = std::move(handle);
}

AppHandle app_handle() {
    std::lock_guard lock(g_mutex);
    return APP_HANDLE;
}

}  // namespace quarn::shell
