#include "plugin_integrity/readback.hpp"

#include <gmock/gmock.h>

using namespace quarn::plugin_integrity;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

PluginState curated(std::string name, bool has_skill = true) {
    return {.name = std::move(name), .marketplace = "quarn-curated", .enabled = has_skill};
}

RuntimeSkill skill(std::string path, bool enabled = true) { return {"s", std::move(path), enabled}; }

std::string rows(const PluginReadback& readback) {
    std::string out;
    for (const auto& row : readback.stale) out += row.plugin + ":" + row.reason + ";";
    return out;
}

const std::string docs_skill = "/h/.codex/plugins/cache/quarn-curated/docs/skills/a/SKILL.md";

}  // namespace

TEST(CuratedReadback, JudgesOnlyCuratedPluginsInTheCache) {
    struct Case {
        const char* name;
        std::set<std::string> catalog;
        std::vector<PluginState> listing, cache;
        std::vector<RuntimeSkill> skills;
        std::string expected;
    };
    const Case cases[] = {
        {"loaded fully", {"docs"}, {curated("docs")}, {curated("docs")}, {skill(docs_skill)}, ""},
        {"not in the catalog, whatever else says",
         {"other"}, {curated("docs")}, {curated("docs")}, {skill(docs_skill)}, "docs@quarn-curated:manifest_missing;"},
        {"cached but not listed", {"docs"}, {}, {curated("docs")}, {skill(docs_skill)},
         "docs@quarn-curated:plugin_list_missing;"},
        {"listed, enabled, has a skill, none loaded", {"docs"}, {curated("docs")}, {curated("docs")}, {},
         "docs@quarn-curated:runtime_skill_missing;"},
        {"a disabled runtime skill does not count", {"docs"}, {curated("docs")}, {curated("docs")},
         {skill(docs_skill, false)}, "docs@quarn-curated:runtime_skill_missing;"},
        {"backslashes in the skill path", {"docs"}, {curated("docs")}, {curated("docs")},
         {skill("C:\\h\\.codex\\plugins\\cache\\quarn-curated\\docs\\SKILL.md")}, ""},
        {"listed as disabled: nothing to load", {"docs"}, {curated("docs", false)}, {curated("docs")}, {}, ""},
        {"no skill file in the cache: nothing to load", {"docs"}, {curated("docs")}, {curated("docs", false)}, {},
         ""},
        {"a name that begins another's does not take its skills", {"a", "ab"}, {curated("a"), curated("ab")},
         {curated("a"), curated("ab")}, {skill("/x/plugins/cache/quarn-curated/ab/SKILL.md")},
         "a@quarn-curated:runtime_skill_missing;"},
        {"a catalog plugin without a cache folder gives no row", {"docs", "absent"}, {curated("docs")},
         {curated("docs")}, {skill(docs_skill)}, ""},
        {"the later listing record of a key counts", {"docs"}, {curated("docs"), curated("docs", false)},
         {curated("docs")}, {}, ""},
        {"other marketplaces never give rows",
         {},
         {{"x", "other", true}},
         {{"x", "other", true}, {"y", "quarn-curated-old", true}},
         {},
         ""},
        {"rows sorted by plugin", {"b"}, {curated("b")}, {curated("a"), curated("b"), curated("c")}, {},
         "a@quarn-curated:manifest_missing;b@quarn-curated:runtime_skill_missing;c@quarn-curated:manifest_missing;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rows(evaluate_curated_readback(c.catalog, c.listing, c.cache, c.skills)), c.expected);
    }
}

TEST(CuratedReadback, CountsEveryMarketplace) {
    auto readback = evaluate_curated_readback({"docs"}, {curated("docs"), {"x", "other", false}},
                                              {curated("docs"), {"x", "other", true}, {"y", "other", true}},
                                              {skill(docs_skill), skill("/elsewhere", false)});
    EXPECT_THAT(readback.stale, IsEmpty());
    EXPECT_EQ(readback.plugin_list_count, 2u);
    EXPECT_EQ(readback.cache_count, 3u);
    EXPECT_EQ(readback.runtime_skill_count, 2u);
}
