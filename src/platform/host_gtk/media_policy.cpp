/*
 * Two stateless functions over plain strings and flags, one deciding capture requests and one
 * rewriting the user agent, with no toolkit calls.
 */
#include "platform/host_gtk/media_policy.hpp"

namespace quarn::host_gtk {

namespace {

constexpr std::string_view mac_platform = "(Macintosh; Intel Mac OS X 10_15_7)";

}  // namespace

bool permission_granted(const PermissionAsk& ask, std::string_view app_scheme) {
    std::string_view uri = ask.page_uri;
    bool app_page = uri.starts_with(app_scheme) && uri.substr(app_scheme.size()).starts_with("://");
    return ask.user_media && ask.audio && !ask.video && !ask.display && app_page;
}

std::string mac_user_agent(std::string_view webkit_agent) {
    auto open = webkit_agent.find('(');
    if (open == std::string_view::npos) return std::string(webkit_agent);
    auto close = webkit_agent.find(')', open);
    if (close == std::string_view::npos) return std::string(webkit_agent);
    std::string agent(webkit_agent.substr(0, open));
    agent += mac_platform;
    // Resumes past the ")", since mac_platform brings its own pair: "A (X11) B" keeps "A " and "
    // B".
    agent += webkit_agent.substr(close + 1);
    return agent;
}

}  // namespace quarn::host_gtk
