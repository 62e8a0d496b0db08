// feedback_token.hpp — the sign-on token of the hosted feedback service, fetched for the About page.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::history {

inline constexpr std::string_view feedback_token_path = "/api/v1/me/feedback-token";
inline constexpr std::string_view feedback_request_failed = "feedback token 请求失败: ";
inline constexpr std::string_view feedback_read_failed = "读取 feedback token 响应失败: ";

// GETs the token with the stored access token; on a 401 the session is refreshed once and the GET
// repeated, whose answer is final. The answer body, or the error text.
[[nodiscard]] Result<std::string> feedback_token_blocking(std::string_view admin_url);

}  // namespace quarn::history
