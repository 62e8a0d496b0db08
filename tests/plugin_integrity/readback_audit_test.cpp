#include "plugin_integrity/readback_audit.hpp"

#include <gmock/gmock.h>

#include "commands/activity_log.hpp"
#include "platform/base/json.hpp"
#include "platform/thread.hpp"
#include "shell/app_roots.hpp"
#include "support/stand_ins.hpp"

using namespace quarn;
using namespace quarn::plugin_integrity;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

namespace {

// A Codex home with a plugin cache, and a stand-in `codex` (found by `which`, no app bundle) whose
// listing and app-server answers the test writes.
struct AuditWorld {
    testkit::TempHome home;
    testkit::TempDir apps;
    testkit::StandIns tools;
    AuditWorld() { shell::set_app_roots({.applications = apps.path()}); }
    ~AuditWorld() {
        shell::set_app_roots({});
        EXPECT_TRUE(wait_for_started_threads(20s));
    }

    void cache(const std::string& marketplace, const std::string& plugin, bool with_skill = true) {
        auto folder = home.codex_home() / "plugins/cache" / marketplace / plugin / "1.0.0";
        std::filesystem::create_directories(folder);
        if (with_skill) testkit::write_file(folder / "skills/s/SKILL.md", "x");
    }
    std::string skill_path(const std::string& marketplace, const std::string& plugin) const {
        return (home.codex_home() / "plugins/cache" / marketplace / plugin / "1.0.0/skills/s/SKILL.md").string();
    }
    // `listing` is printed for `plugin list` (with `list_status` as exit status); the app-server answers
    // initialize and then lists `skills` (a JSON array).
    void codex(const std::string& listing, const std::string& skills, int list_status = 0) {
        tools.add("codex", "if [ \"$1\" = plugin ]; then printf '%s' '" + listing + "'; exit " +
                               std::to_string(list_status) +
                               "; fi\n"
                               "read -r l; echo '{\"id\":1,\"result\":{}}'; read -r a; read -r b\n"
                               "echo '{\"id\":2,\"result\":{\"data\":[{\"skills\":" +
                               skills + "}]}}'\nexec sleep 30");
    }
    json::Map only_record() const {
        auto lines = testkit::read_lines(home.codex_home() / shell::activity_file_name);
        EXPECT_EQ(lines.size(), 1u);
        return lines.empty() ? json::Map() : json::parse(lines.back()).value();
    }
};

std::string skill(const std::string& path, bool enabled = true) {
    return R"({"name":"s","path":")" + path + R"(","enabled":)" + (enabled ? "true" : "false") + "}";
}

}  // namespace

TEST(ReadbackAudit, AnInventoryThatCodexLoadedIsVerified) {
    AuditWorld world;
    world.cache("quarn-curated", "docs");
    world.cache("other", "x");
    world.codex("docs@quarn-curated  installed, enabled  1.0.0\nx@other  installed, enabled\n",
                "[" + skill(world.skill_path("quarn-curated", "docs")) + "]");
    audit_curated_catalog({"docs", "absent"});
    auto record = world.only_record();
    EXPECT_EQ(record["type"], "catalog.plugin.readback");
    EXPECT_EQ(record["summary"], "Quarn curated plugin inventory verified");
    EXPECT_EQ(record["status"], "ok");
    EXPECT_FALSE(record.contains("error"));
    auto payload = record["payload"];
    EXPECT_EQ(payload["cache_count"], 2);
    EXPECT_EQ(payload["manifest_count"], 2);
    EXPECT_EQ(payload["marketplace"], "quarn-curated");
    EXPECT_EQ(payload["plugin_list_count"], 2);
    EXPECT_EQ(payload["runtime_skill_count"], 1);
    EXPECT_FALSE(payload.contains("stale"));
    EXPECT_EQ(payload["diagnostic_origin"], "quarn_plugin_readback");
}

TEST(ReadbackAudit, StalePluginsAreListedInOrder) {
    AuditWorld world;
    world.cache("quarn-curated", "docs");
    world.cache("quarn-curated", "dropped");
    world.cache("quarn-curated", "unlisted");
    world.codex("docs@quarn-curated  installed, enabled\ndropped@quarn-curated  installed, enabled\n",
                "[" + skill(world.skill_path("quarn-curated", "docs"), false) + "]");
    audit_curated_catalog({"docs", "unlisted"});
    auto record = world.only_record();
    EXPECT_EQ(record["type"], "catalog_active_plugin_stale");
    EXPECT_EQ(record["summary"], "Active Quarn curated plugin is stale");
    EXPECT_EQ(record["status"], "failed");
    EXPECT_FALSE(record.contains("error"));
    EXPECT_EQ(record["payload"]["stale"].dump(),
              R"([{"plugin":"docs@quarn-curated","reason":"runtime_skill_missing"},)"
              R"({"plugin":"dropped@quarn-curated","reason":"manifest_missing"},)"
              R"({"plugin":"unlisted@quarn-curated","reason":"plugin_list_missing"}])");
    EXPECT_EQ(record["payload"]["cache_count"], 3);
    EXPECT_EQ(record["payload"]["failure_stage"], "plugin_readback");
}

TEST(ReadbackAudit, AFailedStepGivesItsShortTextOnly) {
    struct Case {
        const char* name;
        bool with_cli;
        int list_status;
        std::string skills;
        std::string error;
        std::size_t codex_calls;
    };
    const Case cases[] = {
        {"no command line", false, 0, "[]", "未找到 Codex 可执行文件", 0},
        {"the listing fails: no app-server is started", true, 1, "[]", "plugin_list_failed", 1},
        {"the app-server answers garbage", true, 0, "[] nonsense", "runtime_skills_failed", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AuditWorld world;
        if (c.with_cli) world.codex("", c.skills, c.list_status);
        audit_curated_catalog({"docs"}, {.initialize = 2s, .skills = 300ms});
        auto record = world.only_record();
        EXPECT_EQ(record["type"], "catalog.plugin.readback");
        EXPECT_EQ(record["summary"], "Quarn curated plugin read-back failed");
        EXPECT_EQ(record["status"], "failed");
        EXPECT_EQ(record["error"], c.error);
        EXPECT_EQ(record["payload"]["manifest_count"], 1);
        EXPECT_EQ(record["payload"]["marketplace"], "quarn-curated");
        EXPECT_FALSE(record["payload"].contains("cache_count"));
        EXPECT_EQ(world.tools.calls("codex").size(), c.codex_calls);
    }
}
