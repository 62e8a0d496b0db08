/*
 * Lower-cases the whole error text, tests it for fixed phrases in a set order and returns the
 * matching hint in one of two languages. The returned view points at a constant, so it outlives
 * both the caller's text and the lowered copy.
 */
#include "text/gateway_hint.hpp"

#include <string>

#include "platform/base/unicode.hpp"

namespace quarn::history {
namespace {

struct Hint {
    std::string_view chinese;
    std::string_view english;
};

constexpr Hint token_hint{"提示：配置里的 token 失效/过期 → 点「重新同步配置」重拉",
                          "Hint: the configured token is invalid/expired → click \"Resync config\" to refresh"};
constexpr Hint endpoint_hint{"提示：端点用错（该模型应走 /v1/responses）",
                             "Hint: wrong endpoint (this model must use /v1/responses)"};
constexpr Hint channel_hint{"提示：模型名网关不认（no available channel）",
                            "Hint: the gateway doesn't recognize this model name (no available channel)"};
constexpr Hint raw_error_hint{"提示：见下方原始错误", "Hint: see the raw error below"};

const Hint& hint_for(const std::string& lower) {
    auto has = [&](std::string_view words) { return lower.find(words) != std::string::npos; };
    // The first match wins: a text with both "invalid token" and "no available channel" gets the
    // token hint. New phrases must be written in lower case to match.
    if (has("invalid token") || has("incorrect api key")) return token_hint;
    if (has("v1/chat/completions") && has("v1/responses")) return endpoint_hint;
    if (has("no available channel")) return channel_hint;
    return raw_error_hint;
}

}  // namespace

std::string_view classify_gateway_error(std::string_view error_text, bool english) {
    const Hint& hint = hint_for(unicode::to_lower(error_text));
    return english ? hint.english : hint.chinese;
}

}  // namespace quarn::history
