// The pinned Codex CLI is the judge of what the read-back expects of it: its plugin listing, its cache
// layout and its app-server's skills/list. Runs in a private network namespace with only loopback.
#include <gmock/gmock.h>
#include <sched.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/process.hpp"
#include "platform/thread.hpp"
#include "plugin_integrity/plugin_cache.hpp"
#include "plugin_integrity/plugin_list.hpp"
#include "plugin_integrity/printers.hpp"
#include "plugin_integrity/runtime_skills.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::plugin_integrity;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::HasSubstr;

namespace {

::testing::AssertionResult enter_private_network() {
    if (::unshare(CLONE_NEWNET) != 0) {
        uid_t uid = ::getuid();
        gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            return ::testing::AssertionFailure() << "unshare: " << std::strerror(errno);
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    auto up = process::run({.argv = {"ip", "link", "set", "lo", "up"}});
    if (!up || !up->success())
        return ::testing::AssertionFailure() << "ip link set lo up: " << (up ? up->err : up.error());
    return ::testing::AssertionSuccess();
}

const std::filesystem::path codex = QUARN_CODEX_BINARY;

// A local marketplace "quarn-curated" with one plugin "docs" that carries one skill.
std::filesystem::path write_marketplace(const std::filesystem::path& root) {
    testkit::write_file(root / ".agents/plugins/marketplace.json",
                        R"({"name":"quarn-curated","plugins":[{"name":"docs","source":{"source":"local","path":"./plugins/docs"}}]})");
    testkit::write_file(root / "plugins/docs/.codex-plugin/plugin.json",
                        R"({"name":"docs","version":"1.0.0","description":"Docs","skills":"./skills/"})");
    testkit::write_file(root / "plugins/docs/skills/docs-writer/SKILL.md",
                        "---\nname: docs-writer\ndescription: Writes the docs\n---\nWrite them.\n");
    return root;
}

void codex_ok(std::vector<std::string> args) {
    args.insert(args.begin(), codex.string());
    auto out = process::run({.argv = args, .timeout = std::chrono::seconds(60)});
    ASSERT_TRUE(out) << out.error();
    ASSERT_TRUE(out->success()) << out->err;
}

}  // namespace

TEST(CodexPeer, ListingCacheAndAppServerShowAnInstalledPlugin) {
    ASSERT_TRUE(std::filesystem::exists(codex)) << "run scripts/setup: " << codex;
    ASSERT_TRUE(enter_private_network());
    testkit::TempHome home;
    auto marketplace = write_marketplace(home.root() / "marketplace");
    codex_ok({"plugin", "marketplace", "add", marketplace.string()});

    auto listed = read_plugin_list(codex);
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_THAT(*listed, ElementsAre(PluginState{"docs", "quarn-curated", false}));

    codex_ok({"plugin", "add", "docs@quarn-curated"});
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
