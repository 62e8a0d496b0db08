/*
 * Checks the choice of the single managed effort line that goes with a rendered config, and the
 * user text that is returned beside it. The sources are tried in a fixed order: policy, the user's
 * own effort line, the effort in the former config text, the gateway's default for the model, and
 * finally "high". Two small builders supply the gateway and policy values, so each case states
 * only what it needs.
 */
#include "codex_config/effort_choice.hpp"

#include <gmock/gmock.h>

using namespace quarn;
using namespace quarn::codex_config;

namespace {

// Both maps are keyed by model id: levels holds the efforts a model accepts, defaults the one the
// gateway suggests.
account::MeConfig gateway(std::map<std::string, std::vector<std::string>, std::less<>> levels,
                          std::map<std::string, std::string, std::less<>> defaults) {
    account::MeConfig config;
    config.supported_reasoning_levels = std::move(levels);
    config.default_reasoning_effort = std::move(defaults);
    return config;
}

account::PolicyEnforce policy_effort(std::optional<std::string> effort) {
    account::PolicyEnforce policy;
    policy.reasoning_effort = std::move(effort);
    return policy;
}

}  // namespace

// Four sources disagree here: low and minimal in the user's text, max in the former text, low from
// the gateway. The policy's medium beats them all, and the user's effort lines go from profile
// tables too, so that none can override it.
TEST(EffortChoice, PolicyEffortReplacesTheUsersLinesEverywhere) {
    const std::string text =
        "model_reasoning_effort = \"low\"\r\n[profiles.fast]\n  model_reasoning_effort = \"minimal\"\n"
        "# model_reasoning_effort = \"low\"\nkeep = 1\n";
    auto choice = choose_reasoning_effort(text, "model_reasoning_effort = \"max\"\n", "gpt-6-sol",
                                          gateway({}, {{"gpt-6-sol", "low"}}), policy_effort("medium"));
    // The CRLF line and the indented one are gone, the commented one stays, and the rejoined text
    // has no final break.
    EXPECT_EQ(choice.text, "[profiles.fast]\n# model_reasoning_effort = \"low\"\nkeep = 1");
    EXPECT_EQ(choice.effort_line, "model_reasoning_effort = \"medium\"\n");
}

// The quote and the line feed must come out escaped; written raw they would end the string early
// and open a table named evil.
TEST(EffortChoice, PolicyEffortIsWrittenAsAQuotedString) {
    auto choice = choose_reasoning_effort("", "", "m", {}, policy_effort("high\"\n[evil]"));
    EXPECT_EQ(choice.effort_line, "model_reasoning_effort = \"high\\\"\\n[evil]\"\n");
}

// A user line anywhere, even in a profile table, means no managed line at all. The former effort
// is taken next, but only in a stored form and from text that parses: the repeated x makes the
// whole former text useless.
TEST(EffortChoice, WithoutPolicyTheUsersOwnLineOrTheFormerEffortOrTheGatewayDecides) {
    struct Case {
        const char* label;
        std::string text;
        std::string old_text;
        std::string model;
        account::MeConfig config;
        std::string line;  // empty: no managed effort line
    };
    const std::string plain = "[tui]\nx = 1\n";
    // In the "candidate outside the levels" row the model accepts low and medium and the gateway
    // suggests xhigh; the result is high, so the fallback is not itself checked against the
    // levels. An empty levels list rejects every candidate, whereas a missing one brings in a
    // default list that has xhigh but not max. Model keys are found across dashed and dotted
    // spellings, in both directions.
    const Case cases[] = {
        {"user line in a profile table", "[profiles.a]\nmodel_reasoning_effort = \"low\"\n",
         "model_reasoning_effort = \"xhigh\"\n", "gpt-6-sol", gateway({}, {{"gpt-6-sol", "low"}}), ""},
        {"indented quoted user line", "\t\"model_reasoning_effort\"  = \"low\"\n", "", "m", {}, ""},
        {"a longer key is no effort line", "model_reasoning_effort_x = 1\n", "", "m", {},
         "model_reasoning_effort = \"high\"\n"},
        {"former top block effort", plain, "model_reasoning_effort = \"xhigh\"\n[tui]\nx = 1\n", "gpt-6-sol",
         gateway({}, {{"gpt-6-sol", "low"}}), "model_reasoning_effort = \"xhigh\"\n"},
        {"former effort of a form not kept", plain, "model_reasoning_effort = \"minimal\"\n", "gpt-6-sol",
         gateway({}, {{"gpt-6-sol", "low"}}), "model_reasoning_effort = \"low\"\n"},
        {"former text no valid toml",
         plain,
         "model_reasoning_effort = \"xhigh\"\nx = 1\nx = 2\n",
         "m",
         {},
         "model_reasoning_effort = \"high\"\n"},
        {"gateway default in the model's levels", plain, "", "gpt-6-sol",
         gateway({{"gpt-6-sol", {"low", "max"}}}, {{"gpt-6-sol", "max"}}), "model_reasoning_effort = \"max\"\n"},
        {"dotted id finds the dashed keys", plain, "", "gpt-5.2",
         gateway({{"gpt-5-2", {"low", "medium"}}}, {{"gpt-5-2", "medium"}}), "model_reasoning_effort = \"medium\"\n"},
        {"gpt-5.6 form of the keys", plain, "", "gpt-5-6-pro",
         gateway({{"gpt-5.6-pro", {"minimal"}}}, {{"gpt-5.6-pro", "minimal"}}),
         "model_reasoning_effort = \"minimal\"\n"},
        {"candidate outside the levels", plain, "", "gpt-6-sol",
         gateway({{"gpt-6-sol", {"low", "medium"}}}, {{"gpt-6-sol", "xhigh"}}), "model_reasoning_effort = \"high\"\n"},
        {"empty levels list", plain, "", "gpt-6-sol", gateway({{"gpt-6-sol", {}}}, {{"gpt-6-sol", "low"}}),
         "model_reasoning_effort = \"high\"\n"},
        {"no levels: the default list", plain, "", "gpt-6-sol", gateway({}, {{"gpt-6-sol", "xhigh"}}),
         "model_reasoning_effort = \"xhigh\"\n"},
        {"default list lacks max", plain, "", "gpt-6-sol", gateway({}, {{"gpt-6-sol", "max"}}),
         "model_reasoning_effort = \"high\"\n"},
        {"no candidate", plain, "", "gpt-6-sol", gateway({{"gpt-6-sol", {"low"}}}, {}),
         "model_reasoning_effort = \"high\"\n"},
        {"levels match case exactly", plain, "", "gpt-6-sol", gateway({{"gpt-6-sol", {"Low"}}}, {{"gpt-6-sol", "low"}}),
         "model_reasoning_effort = \"high\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto choice = choose_reasoning_effort(c.text, c.old_text, c.model, c.config, {});
        // Without a policy effort the text comes back byte for byte, including its final break,
        // unlike in the policy case above.
        EXPECT_EQ(choice.text, c.text);
        EXPECT_EQ(choice.effort_line, c.line);
    }
}
