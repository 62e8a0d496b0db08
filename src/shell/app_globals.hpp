// app_globals.hpp — the two process-wide values setup fills once: the app's version and its handle.
// Both are written on the main thread before any start-up thread exists; a second set is ignored.
#pragma once

#include <string>
#include <string_view>

#include "platform/host.hpp"

namespace quarn::shell {

inline constexpr std::string_view fallback_client_version = "0.7.1";

void set_client_version(std::string version);
// CLIENT_VERSION, or "0.7.1" before setup set it.
std::string client_version();

void set_app_handle(AppHandle handle);
// APP_HANDLE; null before setup.
AppHandle app_handle();

}  // namespace quarn::shell
