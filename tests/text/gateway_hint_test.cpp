#include "text/gateway_hint.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace quarn::history;

TEST(ClassifyGatewayError, FirstMatchingHintInBothLanguages) {
    struct Case {
        const char* name;
        std::string error;
        std::string chinese, english;
    };
    const std::string token_zh = "提示：配置里的 token 失效/过期 → 点「重新同步配置」重拉";
    const std::string token_en = "Hint: the configured token is invalid/expired → click \"Resync config\" to refresh";
    const std::string raw_zh = "提示：见下方原始错误", raw_en = "Hint: see the raw error below";
    const Case cases[] = {
        {"token words at the end, any case", "upstream said: Invalid Token", token_zh, token_en},
        {"api key", "{\"error\":{\"message\":\"Incorrect API key provided\"}}", token_zh, token_en},
        {"token wins over the endpoint words", "invalid token at v1/chat/completions, try v1/responses", token_zh,
         token_en},
        {"both endpoints named", "model only on v1/responses, not V1/Chat/Completions",
         "提示：端点用错（该模型应走 /v1/responses）", "Hint: wrong endpoint (this model must use /v1/responses)"},
        {"only the chat endpoint named", "POST v1/chat/completions failed", raw_zh, raw_en},
        {"no channel", "No available channel for model gpt-x", "提示：模型名网关不认（no available channel）",
         "Hint: the gateway doesn't recognize this model name (no available channel)"},
        {"dotted capital I is no plain i after full lower-casing", "\u0130nvalid token", raw_zh, raw_en},
        {"empty", "", raw_zh, raw_en},
        {"invalid UTF-8 around the words", "\xff invalid token \xfe", token_zh, token_en},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(classify_gateway_error(c.error, false), c.chinese);
        EXPECT_EQ(classify_gateway_error(c.error, true), c.english);
    }
}
