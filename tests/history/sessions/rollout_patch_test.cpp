#include "history/sessions/rollout_patch.hpp"

#include <gtest/gtest.h>

using namespace quarn::history;

TEST(PatchRolloutLine, MovesPayloadAndTurnContextToTheManagedProvider) {
    const std::vector<std::string> offered{"gpt-offered", "gpt-other"};
    struct Case {
        const char* name;
        const char* in;
        std::optional<std::string> out;
    };
    const Case cases[] = {
        {"provider and unoffered model",
         R"({"type":"session_meta","payload":{"model_provider":"openai","model":"gpt-old"},"timestamp":"t"})",
         R"({"payload":{"model":"gpt-default","model_provider":"quarn"},"timestamp":"t","type":"session_meta"})"},
        {"offered model kept", R"({"payload":{"model_provider":"openai","model":"gpt-other"}})",
         R"({"payload":{"model":"gpt-other","model_provider":"quarn"}})"},
        {"no model", R"({"payload":{"model_provider":"openai","id":"x"}})",
         R"({"payload":{"id":"x","model_provider":"quarn"}})"},
        {"model that is no text stays", R"({"payload":{"model_provider":"openai","model":null}})",
         R"({"payload":{"model":null,"model_provider":"quarn"}})"},
        {"already managed", R"({"payload":{"model_provider":"quarn","model":"gpt-old"}})", std::nullopt},
        {"managed is compared exactly", R"({"payload":{"model_provider":"Quarn"}})",
         R"({"payload":{"model_provider":"quarn"}})"},
        {"turn context inside the payload",
         R"({"payload":{"model_provider":"quarn","turn_context":{"model_provider":"fake","model":"m"}}})",
         R"({"payload":{"model_provider":"quarn","turn_context":{"model":"gpt-default","model_provider":"quarn"}}})"},
        {"only inside a message text", R"({"payload":{"content":"the \"model_provider\" key","model":"gpt-old"}})",
         std::nullopt},
        {"outside the payload", R"({"model_provider":"openai","payload":{}})", std::nullopt},
        {"deeper than turn context", R"({"payload":{"x":{"model_provider":"openai"}}})", std::nullopt},
        {"number", R"({"payload":{"model_provider":5}})", std::nullopt},
        {"null", R"({"payload":{"model_provider":null}})", std::nullopt},
        {"not JSON", R"({"payload":{"model_provider":"openai")", std::nullopt},
        {"key missing", R"({"payload":{"provider":"openai"}})", std::nullopt},
        {"CJK kept as text", R"({"payload":{"model_provider":"openai","title":"你好"}})",
         R"({"payload":{"model_provider":"quarn","title":"你好"}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(patch_rollout_line(c.in, offered, "gpt-default"), c.out);
    }
}
