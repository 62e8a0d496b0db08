// The pinned Codex CLI is the judge of what the read-back expects of it: its plugin listing, its cache
// layout and its app-server's skills/list. Runs in a private network namespace with only loopback.
#include <gmock/gmock.h>

#include "commands/activity_log.hpp"
#include "platform/base/json.hpp"
#include "platform/process.hpp"
#include "platform/thread.hpp"
#include "plugin_integrity/plugin_cache.hpp"
#include "plugin_integrity/plugin_list.hpp"
#include "plugin_integrity/printers.hpp"
#include "plugin_integrity/readback_audit.hpp"
#include "plugin_integrity/runtime_skills.hpp"
#include "shell/app_roots.hpp"
#include "support/codex_cli.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::plugin_integrity;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::HasSubstr;

namespace {

const std::filesystem::path codex = testkit::codex_binary();

struct MarketPlugin {
    std::string name;
    // Codex loads a skill only with its front matter; a file without it is a skill Codex skips.
    std::string skill_text = "---\nname: writer\ndescription: Writes the docs\n---\nWrite them.\n";
};

// A local marketplace "quarn-curated" whose plugins carry one skill each.
std::filesystem::path write_marketplace(const std::filesystem::path& root, const std::vector<MarketPlugin>& plugins) {
    json::Map entries = json::Map::array();
    for (const auto& plugin : plugins) {
        entries.push_back({{"name", plugin.name}, {"source", {{"source", "local"}, {"path", "./plugins/" + plugin.name}}}});
        auto folder = root / "plugins" / plugin.name;
        testkit::write_file(folder / ".codex-plugin/plugin.json",
                            json::dump(json::Map{{"name", plugin.name},
                                                 {"version", "1.0.0"},
                                                 {"description", "Docs"},
                                                 {"skills", "./skills/"}}));
        testkit::write_file(folder / "skills/writer/SKILL.md", plugin.skill_text);
    }
    testkit::write_file(root / ".agents/plugins/marketplace.json",
                        json::dump(json::Map{{"name", "quarn-curated"}, {"plugins", entries}}));
    return root;
}

void codex_ok(const testkit::TempHome& home, std::vector<std::string> args) {
    auto out = testkit::run_codex(home, std::move(args), home.root());
    ASSERT_TRUE(out) << out.error();
    ASSERT_TRUE(out->success()) << out->err;
}

}  // namespace

TEST(CodexPeer, ListingCacheAndAppServerShowAnInstalledPlugin) {
    ASSERT_TRUE(std::filesystem::exists(codex)) << "run scripts/setup: " << codex;
    ASSERT_TRUE(testkit::enter_private_network());
    testkit::TempHome home;
    auto marketplace = write_marketplace(home.root() / "marketplace", {{"docs"}});
    codex_ok(home, {"plugin", "marketplace", "add", marketplace.string()});

    auto listed = read_plugin_list(codex);
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_THAT(*listed, ElementsAre(PluginState{"docs", "quarn-curated", false}));

    codex_ok(home, {"plugin", "add", "docs@quarn-curated"});
    listed = read_plugin_list(codex);
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_THAT(*listed, ElementsAre(PluginState{"docs", "quarn-curated", true}));
    EXPECT_THAT(scan_plugin_cache(home.codex_home()), ElementsAre(PluginState{"docs", "quarn-curated", true}));

    std::filesystem::create_directories(home.root() / "work");
    auto skills = read_runtime_skills(codex, home.codex_home(), home.root() / "work");
    ASSERT_TRUE(skills) << skills.error();
    EXPECT_THAT(*skills, Contains(AllOf(Field(&RuntimeSkill::path, HasSubstr("/plugins/cache/quarn-curated/docs/")),
                                        Field(&RuntimeSkill::enabled, true))));
    EXPECT_TRUE(wait_for_started_threads(std::chrono::seconds(20)));
}

namespace {

// The real Codex CLI as the app finds it: `codex` on PATH, no app bundle.
struct AuditPeer {
    testkit::TempHome home;
    testkit::TempDir apps;
    testkit::TempDir bin;
    testkit::ScopedEnv env;
    AuditPeer() {
        shell::set_app_roots({.applications = apps.path()});
        std::filesystem::create_symlink(codex, bin.path() / "codex");
        env.set("PATH", bin.path().string() + ":/usr/bin:/bin");
    }
    ~AuditPeer() { shell::set_app_roots({}); }

    void install(const std::vector<MarketPlugin>& plugins) {
        auto marketplace = write_marketplace(home.root() / "marketplace", plugins);
        codex_ok(home, {"plugin", "marketplace", "add", marketplace.string()});
        for (const auto& plugin : plugins) codex_ok(home, {"plugin", "add", plugin.name + "@quarn-curated"});
    }
    json::Map last_record() const {
        auto lines = testkit::read_lines(home.codex_home() / shell::activity_file_name);
        EXPECT_FALSE(lines.empty());
        return lines.empty() ? json::Map() : json::parse(lines.back()).value();
    }
};

}  // namespace

TEST(CodexPeer, AuditOfACatalogCodexLoadedFully) {
    ASSERT_TRUE(testkit::enter_private_network());
    AuditPeer peer;
    peer.install({{"docs"}, {"notes"}});
    audit_curated_catalog({"docs", "notes"});
    auto record = peer.last_record();
    EXPECT_EQ(record["type"], "catalog.plugin.readback");
    EXPECT_EQ(record["summary"], "Quarn curated plugin inventory verified");
    EXPECT_EQ(record["payload"]["cache_count"], 2);
    EXPECT_EQ(record["payload"]["plugin_list_count"], 2);
    EXPECT_GE(record["payload"]["runtime_skill_count"].get<int>(), 2);
    EXPECT_TRUE(wait_for_started_threads(std::chrono::seconds(20)));
}

TEST(CodexPeer, AuditOfACatalogCodexLoadedPartly) {
    ASSERT_TRUE(testkit::enter_private_network());
    AuditPeer peer;
    peer.install({{"docs"}, {"broken", "no front matter\n"}, {"retired"}});
    audit_curated_catalog({"docs", "broken"});
    auto record = peer.last_record();
    EXPECT_EQ(record["type"], "catalog_active_plugin_stale");
    EXPECT_EQ(record["status"], "failed");
    EXPECT_EQ(record["payload"]["stale"].dump(),
              R"([{"plugin":"broken@quarn-curated","reason":"runtime_skill_missing"},)"
              R"({"plugin":"retired@quarn-curated","reason":"manifest_missing"}])");
    EXPECT_TRUE(wait_for_started_threads(std::chrono::seconds(20)));
}

TEST(CodexPeer, AuditOfACatalogCodexDidNotLoadAtAll) {
    ASSERT_TRUE(testkit::enter_private_network());
    AuditPeer peer;
    // Nothing of the catalog in Codex: nothing held, so nothing stale.
    audit_curated_catalog({"docs"});
    auto record = peer.last_record();
    EXPECT_EQ(record["type"], "catalog.plugin.readback");
    EXPECT_EQ(record["status"], "ok");
    EXPECT_EQ(record["payload"]["cache_count"], 0);
    EXPECT_EQ(record["payload"]["plugin_list_count"], 0);

    // The plugins sit in the cache but Codex no longer knows their marketplace.
    peer.install({{"docs"}});
    testkit::write_file(peer.home.codex_home() / "config.toml", "[plugins.\"docs@quarn-curated\"]\nenabled = true\n");
    audit_curated_catalog({"docs"});
    record = peer.last_record();
    EXPECT_EQ(record["type"], "catalog_active_plugin_stale");
    EXPECT_EQ(record["payload"]["stale"].dump(), R"([{"plugin":"docs@quarn-curated","reason":"plugin_list_missing"}])");
    EXPECT_EQ(record["payload"]["plugin_list_count"], 0);
    EXPECT_TRUE(wait_for_started_threads(std::chrono::seconds(20)));
}
