// admin_http.hpp — what every request to the organisation's admin server shares: the URL rule, the
// workspace query, the client headers and the bearer GET.
// The admin base is used as given (no trimming of blanks, no validation) except for trailing "/".
// Bearer tokens reach only https or loopback origins; the HTTP client refuses anything else unsent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http.hpp"

namespace quarn::account {

// The base without its trailing "/" characters, followed by `path`.
std::string admin_url(std::string_view admin_base, std::string_view path);

// admin_url, then "?workspace=" and the id when it is non-empty and only "-", digits and a-f/A-F;
// any other id is left out and the request goes without it.
std::string admin_url_for_workspace(std::string_view admin_base, std::string_view path,
                                    const std::optional<std::string>& workspace_id);

// Authorization, X-Device-Id, X-Client-Version, X-Client-Platform, in this order. The device id is
// made and stored on first use.
std::vector<http::Header> client_headers(std::string_view access_token);

// GET with only the bearer header and an overall limit.
http::Outcome bearer_get(std::string_view url, std::string_view access_token, int timeout_seconds);

// bearer_get with 30 s: the quota report, the shared-plugin list and the feedback token.
http::Outcome authorized_get(std::string_view url, std::string_view access_token);

// The client's text for a failed request: "URL: status code N" for an error status, else the client's
// own description. Never carries a credential.
std::string client_error_text(std::string_view url, const http::Failure& failure);

}  // namespace quarn::account
