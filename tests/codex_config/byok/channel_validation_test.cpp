// A member's channel list as the page sends it: read with either key spelling, then normalised for the
// plan, or refused with the first failing rule.
#include <gmock/gmock.h>

#include <functional>
#include <string>

#include "byok_kit.hpp"
#include "codex_config/byok/providers.hpp"
#include "codex_config/byok/validation.hpp"

using namespace quarn;
using codex_config::ByokChannel;
using testkit::channel;

namespace {

// Counts units, not bytes: one "渠" is three bytes in UTF-8.
std::string repeat(std::string_view unit, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += unit;
    return out;
}

// One edit to an otherwise valid channel, together with the message it must cause.
struct RefusalCase {
    const char* name;
    std::function<void(ByokChannel&)> change;
    std::string error;  // empty: accepted
};

// GoogleTest prints the parameter with this; a struct holding a std::function has no readable form
// of its own.
void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class ChannelRules : public ::testing::TestWithParam<RefusalCase> {};

// The unchanged channel passes, so the outcome depends on the case's edit alone. The plan is pro
// because one accepted case uses the gateway path, which basic refuses.
TEST_P(ChannelRules, OneChannelIsAcceptedOrRefusedWithItsRule) {
    auto one = channel("c1");
    GetParam().change(one);
    std::vector<ByokChannel> list{one};
    auto validated = codex_config::validate_local_byok_channels(list, "pro");
    if (GetParam().error.empty()) {
        EXPECT_TRUE(validated) << validated.error();
    } else {
        ASSERT_FALSE(validated);
        EXPECT_EQ(validated.error(), GetParam().error);
    }
}

// The length limit counts bytes: 120 letters pass and 121 fail, 40 Chinese characters make 3 * 40
// = 120 bytes and pass, 41 make 123 and fail. Blank means Unicode white space too, as the
// ideographic space U+3000 in an id shows. Messages quote the provider as it was sent, blanks
// included. The rules compare case exactly, so neither "OpenAI" nor "Direct" is known.
const RefusalCase rule_cases[] = {
    {"id_120_ascii_bytes", [](ByokChannel& c) { c.id = std::string(120, 'a'); }, ""},
    {"id_121_ascii_bytes", [](ByokChannel& c) { c.id = std::string(121, 'a'); }, "BYOK channel id 无效"},
    {"id_40_cjk_characters", [](ByokChannel& c) { c.id = repeat("渠", 40); }, ""},
    {"id_41_cjk_characters", [](ByokChannel& c) { c.id = repeat("渠", 41); }, "BYOK channel id 无效"},
    {"id_of_blanks", [](ByokChannel& c) { c.id = " \t\u3000"; }, "BYOK channel id 无效"},
    {"name_121_bytes", [](ByokChannel& c) { c.name = std::string(121, 'n'); }, "BYOK channel name 无效"},
    {"name_blank", [](ByokChannel& c) { c.name = "  "; }, "BYOK channel name 无效"},
    {"direct_without_key", [](ByokChannel& c) { c.api_key = " "; }, "BYOK channel c1 缺少 API key"},
    {"gateway_without_key",
     [](ByokChannel& c) {
         // Path and key change together: with an empty key the path alone decides, since a direct
         // channel without a key is refused.
         c.path = "gateway";
         c.api_key.clear();
     },
     ""},
    {"provider_in_capitals", [](ByokChannel& c) { c.provider = "OpenAI"; }, "不支持的 BYOK provider: OpenAI"},
    {"provider_unknown_kept_untrimmed", [](ByokChannel& c) { c.provider = " other "; },
     "不支持的 BYOK provider:  other "},
    {"path_with_a_capital", [](ByokChannel& c) { c.path = "Direct"; }, "BYOK channel path 必须是 direct 或 gateway"},
    {"models_only_blanks",
     [](ByokChannel& c) {
         // Names are trimmed and empty ones dropped before counting, so two entries can still
         // amount to no model.
         c.models = {" ", ""};
     },
     "BYOK channel c1 至少需要一个模型"},
    // The key is checked before the provider, the provider before the path.
    {"first_failing_rule_wins",
     [](ByokChannel& c) {
         // Breaks two rules at once; only the message for the key may come back.
         c.api_key.clear();
         c.provider = "x";
     },
     "BYOK channel c1 缺少 API key"},
};

INSTANTIATE_TEST_SUITE_P(Rules, ChannelRules, ::testing::ValuesIn(rule_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Validation rewrites the list it is given. The address sent by the page is dropped in favour of
// the provider's own, and the models go from "gpt-b", " gpt-b", "gpt-a" and "" to gpt-a and gpt-b:
// trimmed, without empties or duplicates, sorted.
TEST(ChannelValidation, NormalisesProviderAddressAndModels) {
    auto one = channel("c1", "gateway");
    one.provider = " openai\t";
    one.base_url = "http://attacker.example";
    one.models = {"gpt-b", " gpt-b", "gpt-a", ""};
    // A second provider in the same list shows that the address is looked up for each channel.
    // This one has no /v1 at its end.
    auto other = channel("c2");
    other.provider = "deepseek";
    std::vector<ByokChannel> list{one, other};
    ASSERT_TRUE(codex_config::validate_local_byok_channels(list, "pro"));
    EXPECT_EQ(list[0].provider, "openai");
    EXPECT_EQ(list[0].base_url, "https://api.openai.com/v1");
    EXPECT_EQ(list[0].models, (std::vector<std::string>{"gpt-a", "gpt-b"}));
    EXPECT_EQ(list[1].base_url, "https://api.deepseek.com");
}

// A host setting swaps only the host and port; the https scheme and the provider's path /api/v1
// remain.
TEST(ChannelValidation, ProviderHostSettingBuildsTheBaseUrl) {
    codex_config::set_provider_host("zai", "127.0.0.1:4443");
    EXPECT_EQ(codex_config::provider_base_url("zai"), "https://127.0.0.1:4443/api/v1");
    // Removes the setting, which would otherwise outlive this test, and brings the built-in host
    // back.
    codex_config::set_provider_host("zai", std::nullopt);
    EXPECT_EQ(codex_config::provider_base_url("zai"), "https://api.z.ai/api/v1");
    EXPECT_EQ(codex_config::provider_base_url("glm"), "https://open.bigmodel.cn/api/v1");
    // The lookup is exact and does not trim. Validation accepts " openai\t" because it trims the
    // name itself.
    EXPECT_EQ(codex_config::provider_base_url("zai "), std::nullopt);
}

TEST(ChannelValidation, OrdersByPriorityThenIdAndRenumbers) {
    // Ids "b" and "a" at priority 5 come in reverse byte order and -3 counts as 0; the two "dup"
    // channels are equal in both keys and keep their given order.
    auto first_dup = channel("dup", "direct", 7);
    // The names only serve to tell the twins apart. second_dup enters the list in front of
    // first_dup, so a stable sort has to return "dup/second" first.
    first_dup.name = "first";
    auto second_dup = channel("dup", "direct", 7);
    second_dup.name = "second";
    std::vector<ByokChannel> list{channel("b", "direct", 5), channel("neg", "direct", -3), channel("a", "direct", 5),
                                  second_dup, first_dup};
    ASSERT_TRUE(codex_config::validate_local_byok_channels(list, "basic"));
    std::vector<std::string> order;
    std::vector<std::int32_t> priorities;
    for (const auto& c : list) {
        order.push_back(c.id + "/" + c.name);
        priorities.push_back(c.priority);
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"neg/Channel neg", "a/Channel a", "b/Channel b", "dup/second", "dup/first"}));
    // The old values 0 (from -3), 5, 5, 7 and 7 are replaced by the positions, so ties and gaps
    // disappear.
    EXPECT_EQ(priorities, (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
}

// The plan's own rule runs after the loop over the channels, so a fault in any channel takes
// precedence over a gateway channel that basic does not allow.
TEST(ChannelValidation, BasicRefusesGatewayOnlyAfterEveryChannelPassed) {
    std::vector<ByokChannel> list{channel("g1", "gateway"), channel("d1")};
    // Validation changes its argument, so the first two calls work on copies and the list stays as
    // built for the last one.
    auto pro = list;
    EXPECT_TRUE(codex_config::validate_local_byok_channels(pro, "pro"));
    auto basic = list;
    auto refused = codex_config::validate_local_byok_channels(basic, "basic");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Basic BYOK 仅支持直连 channel");

    // A later channel's own fault is reported, not the gateway channel in front of it.
    list.push_back(channel("bad"));
    // The faulty channel stands third, behind the gateway channel g1, yet its message is the one
    // expected.
    list.back().models.clear();
    auto faulty = codex_config::validate_local_byok_channels(list, "basic");
    ASSERT_FALSE(faulty);
    EXPECT_EQ(faulty.error(), "BYOK channel bad 至少需要一个模型");
}

// The plan name is trimmed and read without regard to case. For "team" the list holds a channel
// with a blank id, which would give the id message if channels were looked at before the plan.
TEST(ChannelValidation, PlanIsCheckedFirstAndAnEmptyListPasses) {
    std::vector<ByokChannel> empty;
    EXPECT_TRUE(codex_config::validate_local_byok_channels(empty, " PRO "));
    EXPECT_TRUE(codex_config::validate_local_byok_channels(empty, "basic"));
    std::vector<ByokChannel> bad{channel(" ")};
    auto team = codex_config::validate_local_byok_channels(bad, "team");
    ASSERT_FALSE(team);
    EXPECT_EQ(team.error(), "Team BYOK 由工作区管理员通过托管网关管理，成员端不能修改本地配置");
}

// Reading only maps keys and checks types: the unknown key "extra" is ignored, and priority -2 and
// the address pass unchanged, because clamping and address lookup belong to validation.
TEST(ChannelJson, AliasesReadLikeSnakeCaseAndSnakeCaseWins) {
    auto camel = json::parse_strict_ordered(
        R"({"id":"c1","name":"n","provider":"openai","baseUrl":"https://b","apiKey":"k","models":["m"],)"
        R"("path":"direct","priority":-2,"fallbackEnabled":true,"enabled":false,"extra":1})");
    ASSERT_TRUE(camel);
    auto read = codex_config::read_byok_channel(*camel);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(json::dump(read->to_json()),
              R"({"id":"c1","name":"n","provider":"openai","base_url":"https://b","api_key":"k","models":["m"],)"
              R"("path":"direct","priority":-2,"fallback_enabled":true,"enabled":false})");

    // Adds the snake_case keys beside the camelCase ones, with different values, so the result
    // shows which spelling was used.
    auto both = *camel;
    both["base_url"] = "https://snake";
    both["api_key"] = "snake-key";
    both["fallback_enabled"] = false;
    auto snake = codex_config::read_byok_channel(both);
    ASSERT_TRUE(snake) << snake.error();
    EXPECT_EQ(snake->base_url, "https://snake");
    EXPECT_EQ(snake->api_key, "snake-key");
    EXPECT_FALSE(snake->fallback_enabled);
}

// Messages use the snake_case name even where an alias exists. 2147483648 is one more than the
// largest 32-bit signed integer and is refused instead of wrapping; 1.5 is refused instead of
// being cut to 1. Neither numbers nor strings are converted to the expected type.
TEST(ChannelJson, IncompleteOrMistypedChannelsAreRefused) {
    auto full = channel("c1").to_json();
    struct Case {
        const char* key;
        json::Record value;  // null: the key is removed
        std::string error;
    } cases[] = {
        {"id", nullptr, "missing field `id`"},
        {"base_url", nullptr, "missing field `base_url`"},
        {"enabled", nullptr, "missing field `enabled`"},
        {"priority", 2147483648LL, "invalid value: integer `2147483648`, expected i32"},
        {"priority", 1.5, "invalid type: floating point `1.5`, expected i32"},
        {"models", json::Record::array({1}), "invalid type: integer `1`, expected a string"},
        {"fallback_enabled", "yes", R"(invalid type: string "yes", expected a boolean)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // A fresh copy each round, so that one case's fault does not carry over into the next.
        auto value = full;
        if (c.value.is_null())
            value.erase(c.key);
        else
            value[c.key] = c.value;
        auto read = codex_config::read_byok_channel(value);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), c.error);
    }
}

}  // namespace
