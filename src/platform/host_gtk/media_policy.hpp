// media_policy.hpp — what the app's webview may capture, and the user agent it reports.
#pragma once

#include <string>
#include <string_view>

namespace quarn::host_gtk {

// A permission request as the webview raises it: user media with its device kinds, or anything else.
struct PermissionAsk {
    bool user_media = false;
    bool audio = false;
    bool video = false;
    bool display = false;
    std::string_view page_uri{};  // the main frame's document
};

// Microphone alone, for an app page; never a camera or the screen, and nothing else at all.
bool permission_granted(const PermissionAsk& ask, std::string_view app_scheme);

// WebKit's own user agent with its platform (the first parenthesised group) replaced by the Mac's,
// so the page sees the platform it was made for. An agent without that group is returned as it is.
std::string mac_user_agent(std::string_view webkit_agent);

}  // namespace quarn::host_gtk
