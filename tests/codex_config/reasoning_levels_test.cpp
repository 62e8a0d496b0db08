#include "codex_config/reasoning_levels.hpp"

#include <gmock/gmock.h>

using namespace quarn;
using namespace quarn::codex_config;
using ::testing::ElementsAre;
using Ids = std::vector<std::string>;

TEST(ReasoningLevels, DottedFormTurnsOnlyTheGpt5DashPrefixBeforeAVersion) {
    const std::pair<const char*, const char*> cases[] = {
        {"gpt-5-1-codex", "gpt-5.1-codex"}, {"gpt-5-", "gpt-5-"},     {"gpt-5", "gpt-5"},     {"gpt-4-1", "gpt-4-1"},
        {"gpt-5-codex", "gpt-5-codex"},     {"gpt-5-mini", "gpt-5-mini"}, {"gpt-5-2", "gpt-5.2"},
        {"gpt-6-sol", "gpt-6-sol"},         {"xgpt-5-2", "xgpt-5-2"}, {"gpt-5.2", "gpt-5.2"}, {"", ""},
    };
    for (const auto& [id, dotted] : cases) EXPECT_EQ(to_dotted(id), dotted) << id;
}

TEST(ReasoningLevels, CatalogIdsAreDottedAndDeduplicatedInFirstSeenOrder) {
    std::unordered_set<std::string> seen;
    EXPECT_THAT(catalog_model_ids({"gpt-5-2", "gpt-5.2", "gpt-6-sol"}, seen), ElementsAre("gpt-5.2", "gpt-6-sol"));
    EXPECT_THAT(catalog_model_ids({"gpt-5-1-codex", "gpt-5.1-codex", "gpt-5-codex"}, seen),
                ElementsAre("gpt-5.1-codex", "gpt-5-codex"));
    // The caller's set spans calls; empty ids are kept like any other.
    EXPECT_THAT(catalog_model_ids({"gpt-6-sol", "", "", "b"}, seen), ElementsAre("", "b"));
}

TEST(ReasoningLevels, DefaultModelFollowsThePreferenceOrderNotThePosition) {
    const std::pair<Ids, std::optional<std::string>> cases[] = {
        {{"gpt-5.2", "gpt-6-sol"}, "gpt-6-sol"},
        {{"gpt-5.5", "gpt-6-luna"}, "gpt-6-luna"},
        {{"gpt-5.5", "gpt-6-sol"}, "gpt-6-sol"},
        {{"gpt-6-luna", "gpt-6-sol", "gpt-6-astra", "gpt-6.1-sol"}, "gpt-6.1-sol"},
        {{"gpt-6-luna", "gpt-6-astra"}, "gpt-6-astra"},
        {{"gpt-5.5", "other"}, "gpt-5.5"},
        {{"zeta", "alpha"}, "zeta"},
        {{"GPT-6-SOL", "gpt-6-sol-mini"}, "GPT-6-SOL"},  // exact match only
        {{}, std::nullopt},
    };
    for (const auto& [models, expected] : cases) EXPECT_EQ(select_default_model(models), expected);
}

TEST(ReasoningLevels, LevelsComeFromTheFirstKeyPresent) {
    const LevelMap levels = {
        {"gpt-5-2", {"minimal", "low"}},
        {"gpt-5.6-pro", {"high"}},
        {"gpt-6-sol", {"max", "turbo", "low"}},
        {"gpt-6-luna", {}},
        {"both.x", {"medium"}},
        {"both-x", {"low"}},
    };
    const Ids defaults = {"low", "medium", "high", "xhigh"};
    const std::pair<const char*, Ids> cases[] = {
        {"gpt-6-sol", {"max", "turbo", "low"}},  // kept as stored, unknown names and order included
        {"gpt-5.2", {"minimal", "low"}},         // the hyphen form of a dotted id
        {"gpt-5-6-pro", {"high"}},               // the gpt-5.6 form
        {"gpt-6-luna", defaults},                // found, but empty
        {"both.x", {"medium"}},                  // the id itself before its hyphen form
        {"unknown", defaults},
    };
    for (const auto& [id, expected] : cases) EXPECT_EQ(reasoning_levels_for(id, levels), expected) << id;
    EXPECT_EQ(reasoning_levels_for("gpt-6-sol", {}), defaults);
}

TEST(ReasoningLevels, LevelEntriesDescribeEachEffort) {
    const std::pair<const char*, const char*> cases[] = {
        {"low", "Faster, lighter reasoning"},
        {"medium", "Balanced speed and reasoning"},
        {"high", "Deeper reasoning"},
        {"xhigh", "Maximum reasoning where supported"},
        {"max", "Highest available reasoning"},
        {"minimal", "Minimal reasoning"},
        {"turbo", "Reasoning level"},
        {"High", "Reasoning level"},
        {"", "Reasoning level"},
    };
    for (const auto& [effort, description] : cases)
        EXPECT_EQ(json::dump(reasoning_level_entry(effort)),
                  std::string("{\"description\":\"") + description + "\",\"effort\":\"" + effort + "\"}");
    EXPECT_EQ(json::dump(reasoning_level_entries({"minimal", "turbo"})),
              R"([{"description":"Minimal reasoning","effort":"minimal"},)"
              R"({"description":"Reasoning level","effort":"turbo"}])");
}

TEST(ReasoningLevels, CatalogEntriesMarkOnlyTheDefaultAndCarryTheirLevels) {
    const LevelMap levels = {{"gpt-5-2", {"minimal", "low"}}};
    auto entries = catalog_model_entries({"gpt-5.2", "gpt-6-sol", "gpt-6-sol-x"}, "gpt-6-sol", levels);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0]["slug"], "gpt-5.2");
    EXPECT_EQ(entries[0]["is_default"], false);
    EXPECT_EQ(entries[0]["supported_reasoning_levels"], reasoning_level_entries({"minimal", "low"}));
    EXPECT_EQ(entries[1]["is_default"], true);
    EXPECT_EQ(entries[1]["supported_reasoning_levels"], reasoning_level_entries({"low", "medium", "high", "xhigh"}));
    EXPECT_EQ(entries[2]["is_default"], false);
}
