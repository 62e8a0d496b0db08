// version_report.hpp — telling the admin server which app version runs on this device.
// The server's answer (whether an update is forced) is the page's to read; it is passed on unread.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::history {

inline constexpr std::string_view version_report_path = "/api/v1/me/version";

// POSTs {"deviceId","platform":"macos","version"} with the stored access token, 15 s in all; the answer
// body, or the client's error text. A 401 is an error like any other status: no token refresh.
[[nodiscard]] Result<std::string> report_version_blocking(std::string_view admin_url);

}  // namespace quarn::history
