// stored_token.hpp — the access token that the admin-server reports are sent with.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::history {

inline constexpr std::string_view report_not_signed_in = "未登录";

// The stored access token; the store's own error text when it cannot be read, "未登录" when the item
// is missing or empty.
[[nodiscard]] Result<std::string> report_access_token();

}  // namespace quarn::history
