// The pinned Codex CLI, in a private network namespace, as the judge of a registration: it lists the
// registered plugins, refuses a second folder under the same name, and still reads the configuration
// the next ensure writes over what it appended.
#include <gmock/gmock.h>

#include "codex_config/marketplace/registration.hpp"
#include "codex_config/sync/ensure_flow.hpp"
#include "marketplace_kit.hpp"
#include "platform/thread.hpp"
#include "plugin_integrity/plugin_list.hpp"
#include "plugin_integrity/printers.hpp"
#include "support/codex_cli.hpp"

using namespace quarn;
using plugin_integrity::PluginState;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// The real command line as the app finds it: `codex` on PATH.
struct PeerWorld : testkit::MarketplaceWorld {
    testkit::TempDir bin;
    PeerWorld() {
        std::filesystem::create_symlink(testkit::codex_binary(), bin.path() / "codex");
        home.env().set("PATH", bin.path().string() + ":/usr/bin:/bin");
    }
    ~PeerWorld() { (void)wait_for_started_threads(std::chrono::seconds(30)); }

    Result<std::vector<PluginState>> listed() const {
        return plugin_integrity::read_plugin_list(testkit::codex_binary());
    }
};

std::size_t occurrences(const std::string& text, std::string_view part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

}  // namespace

TEST(MarketplacePeer, CodexListsTheResourceFolderAndAcceptsItAgain) {
    ASSERT_TRUE(std::filesystem::exists(testkit::codex_binary())) << "run scripts/setup: " << testkit::codex_binary();
    ASSERT_TRUE(testkit::enter_private_network());
    PeerWorld world;
    testkit::write_marketplace_folder(world.resource, {"docs", "notes"});
    const std::string registered = "已注册 quarn-curated（来源 " + world.resource.string() + "）";

    auto first = codex_config::register_quarn_marketplace(world.app());
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, registered);
    auto listed = world.listed();
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_THAT(*listed,
                ElementsAre(PluginState{"docs", "quarn-curated", false}, PluginState{"notes", "quarn-curated", false}));

    auto again = codex_config::register_quarn_marketplace(world.app());
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, registered);
}

TEST(MarketplacePeer, RemoteRegistrationThenEnsureKeepsCodexWorking) {
    ASSERT_TRUE(testkit::enter_private_network());
    PeerWorld world;

    auto registered = codex_config::register_quarn_marketplace_remote(world.base());
    ASSERT_TRUE(registered) << registered.error();
    ASSERT_EQ(world.snapshot_folders().size(), 1u);
    const auto snapshot = world.snapshot_folders()[0];
    EXPECT_EQ(*registered, "已注册 quarn-curated（私有 API 源）→ " + snapshot.string());
    auto listed = world.listed();
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_THAT(*listed,
                ElementsAre(PluginState{"docs", "quarn-curated", false}, PluginState{"notes", "quarn-curated", false}));
    EXPECT_EQ(world.records("skill.download").size(), 1u);

    // The ensure writes its managed blocks over the table Codex appended; its self-check passes.
    auto applied = codex_config::ensure_augmentations(world.base());
    ASSERT_TRUE(applied) << applied.error();
    const std::string config = testkit::read_file(world.config_toml());
    EXPECT_EQ(occurrences(config, "[marketplaces.quarn-curated]"), 1u) << config;
    EXPECT_THAT(config, HasSubstr(snapshot.string()));
    listed = world.listed();
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_THAT(*listed,
                ElementsAre(PluginState{"docs", "quarn-curated", false}, PluginState{"notes", "quarn-curated", false}));

    // The configuration now names the snapshot, so Codex refuses another folder under the same name.
    testkit::write_marketplace_folder(world.resource, {"docs"});
    auto refused = codex_config::register_quarn_marketplace(world.app());
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error(), StartsWith("codex marketplace add 失败: "));
    // Codex may print a warning about its helper binaries first.
    EXPECT_THAT(refused.error(), HasSubstr("is already added from a different source"));
    EXPECT_THAT(refused.error(), ::testing::Not(::testing::EndsWith("\n")));

    // Registered again over the managed blocks, Codex appends its table inside them; the next ensure
    // still writes a configuration Codex reads.
    registered = codex_config::register_quarn_marketplace_remote(world.base());
    ASSERT_TRUE(registered) << registered.error();
    EXPECT_EQ(world.records("skill.download").size(), 2u);
    applied = codex_config::ensure_augmentations(world.base());
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(occurrences(testkit::read_file(world.config_toml()), "[marketplaces.quarn-curated]"), 1u);
    listed = world.listed();
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(listed->size(), 2u);
}
