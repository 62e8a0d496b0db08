// What the webview may capture and the user agent it reports.
#include <gtest/gtest.h>

#include <string>

#include "platform/host_gtk/gtk_host.hpp"
#include "platform/host_gtk/media_policy.hpp"

namespace quarn {
namespace {

using host_gtk::PermissionAsk;

// One request and the expected answer; the name is printed when the two differ. Fields a case
// leaves out keep their defaults.
struct AskCase {
    const char* name;
    PermissionAsk ask;
    bool granted;
};

// Each refusal changes the granted first case in one respect or so: camera or screen added,
// another page, or user_media left unset. The last shows that audio on an app page is not enough
// by itself.
TEST(MediaPolicy, GrantsTheMicrophoneAloneToAnAppPage) {
    const AskCase cases[] = {
        {"microphone on an app page", {.user_media = true, .audio = true, .page_uri = "quarn-app://localhost/"}, true},
        {"microphone and camera",
         {.user_media = true, .audio = true, .video = true, .page_uri = "quarn-app://localhost/"},
         false},
        {"camera alone", {.user_media = true, .video = true, .page_uri = "quarn-app://localhost/"}, false},
        {"screen with sound",
         {.user_media = true, .audio = true, .display = true, .page_uri = "quarn-app://localhost/"},
         false},
        {"microphone on an outside page",
         {.user_media = true, .audio = true, .page_uri = "https://example.com/"},
         false},
        {"a scheme that only begins like the app's",
         {.user_media = true, .audio = true, .page_uri = "quarn-app-x://localhost/"},
         false},
        {"the app scheme's name without its separator",
         {.user_media = true, .audio = true, .page_uri = "quarn-app:/x"},
         false},
        {"microphone with no page", {.user_media = true, .audio = true, .page_uri = ""}, false},
        {"another kind of request on an app page", {.audio = true, .page_uri = "quarn-app://localhost/"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host_gtk::permission_granted(c.ask, host_gtk::app_scheme), c.granted) << c.name;
}

// Just the first bracketed group is replaced: "(X11; Ubuntu; Linux aarch64)" turns into the
// Macintosh text, while the later "(KHTML, like Gecko)" and the version numbers stay. A string
// with no bracket, or with one that never closes, comes back unchanged, so there is no half-edited
// result.
TEST(MediaPolicy, ReportsTheMacAsItsPlatform) {
    const std::pair<std::string, std::string> cases[] = {
        {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15",
         "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 "
         "Safari/605.1.15"},
        {"Mozilla/5.0 (X11; Ubuntu; Linux aarch64) AppleWebKit/605.1.15",
         "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15"},
        {"NoPlatform/1.0", "NoPlatform/1.0"},
        {"Broken (X11; Linux", "Broken (X11; Linux"},
        {"", ""},
    };
    for (const auto& [given, reported] : cases) EXPECT_EQ(host_gtk::mac_user_agent(given), reported) << given;
}

}  // namespace
}  // namespace quarn
