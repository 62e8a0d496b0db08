// me_config.hpp — the per-user gateway configuration from GET /api/v1/me/config.
// fetch_config hands the body and a 401 back to callers that keep their own auth snapshot;
// fetch_me_config reads the tokens itself, refreshes once on 401 and parses. Neither may run while
// voice::START_ADMISSION or WORKSPACE_SELECTION is held: a refresh takes the admission lock.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/result.hpp"

namespace quarn::account {

inline constexpr std::string_view not_signed_in = "未登录：缺少 access token";

struct MeConfig {
    std::string token{};
    std::string base_url{};
    std::vector<std::string> models{};
    std::optional<std::string> workspace_id{};
    std::optional<std::string> workspace_plan{};
    std::map<std::string, std::vector<std::string>, std::less<>> supported_reasoning_levels{};
    std::map<std::string, std::string, std::less<>> default_reasoning_effort{};
};

// Refuses a duplicate key, a wrong type, a null map and a missing token, base_url or models; unknown
// keys are skipped. The message names the field, never a value.
[[nodiscard]] Result<MeConfig> parse_me_config(std::string_view body);

// {base}/api/v1/me/config with the workspace query when the id has its form.
std::string me_config_url(std::string_view admin_base, const std::optional<std::string>& workspace_id);

struct ConfigUnauthorized {};
struct ConfigFailed {
    std::string message;
};
using ConfigFetchError = std::variant<ConfigUnauthorized, ConfigFailed>;

// The body of the configuration, with the four client headers and 30 s; 401 comes back as
// ConfigUnauthorized without a refresh.
[[nodiscard]] std::expected<std::string, ConfigFetchError> fetch_config(std::string_view admin_base,
                                                                        std::string_view access_token,
                                                                        const std::optional<std::string>& workspace_id);

// The configuration of the stored session and workspace, bearer only, 15 s per request.
[[nodiscard]] Result<MeConfig> fetch_me_config(std::string_view admin_base);

}  // namespace quarn::account
