/*
 * Covers two lookups: the curated plugins found on disk under the Codex home, and the folder that
 * serves as the quarn marketplace source. The second is tested both as a search through candidate
 * folders and as a process-wide value that activating a snapshot replaces. Because that value
 * outlives each TempHome, the tests that use it set it themselves and do not rely on its earlier
 * state.
 */
#include "codex_config/curated_source.hpp"

#include <gmock/gmock.h>

#include "support/poison.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using ::testing::ElementsAre;

namespace {

namespace fs = std::filesystem;

// A folder counts as a plugin through its .codex-plugin/plugin.json; an empty object is enough
// content.
void plugin(const testkit::TempHome& home, const std::string& name) {
    testkit::write_file(home.codex_home() / ".tmp/plugins/plugins" / name / ".codex-plugin/plugin.json", "{}");
}

void manifest(const testkit::TempHome& home, const std::string& text) {
    testkit::write_file(home.codex_home() / ".tmp/plugins/.agents/plugins/marketplace.json", text);
}

}  // namespace

// The manifest lists no plugins, yet four are found, so the names come from the folders. Byte
// order puts capitals first: Beta and Zulu before alpha and zeta.
TEST(CuratedPlugins, ListsPluginFoldersInByteOrder) {
    testkit::TempHome home;
    manifest(home, R"({"name": "openai-curated", "plugins": []})");
    for (const char* name : {"zeta", "Beta", "alpha", "Zulu"}) plugin(home, name);
    // Neither this folder, which lacks plugin.json, nor the loose file below may show up in the
    // list.
    fs::create_directories(home.codex_home() / ".tmp/plugins/plugins/no-manifest/.codex-plugin");
    testkit::write_file(home.codex_home() / ".tmp/plugins/plugins/loose-file", "");

    auto found = codex_config::discover_curated_plugins();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "openai-curated");
    EXPECT_EQ(found->path, home.codex_home() / ".tmp/plugins");
    EXPECT_THAT(found->plugins, ElementsAre("Beta", "Zulu", "alpha", "zeta"));
}

// The last row has a usable manifest but no plugin folder, which also gives no result; the others
// have a plugin but a manifest that is absent, unreadable or without a string name.
TEST(CuratedPlugins, NoneWithoutAUsableManifestOrPlugin) {
    const struct {
        const char* manifest;  // null: no file
        bool with_plugin;
    } cases[] = {
        {nullptr, true},          {"not json", true},    {R"({"plugins": []})", true},
        {R"({"name": 7})", true}, {R"(["name"])", true}, {R"({"name": "local"})", false},
    };
    for (const auto& c : cases) {
        // A new home for each row, so no file of an earlier row can satisfy a later one.
        testkit::TempHome home;
        if (c.manifest) manifest(home, c.manifest);
        if (c.with_plugin) plugin(home, "docs");
        EXPECT_FALSE(codex_config::discover_curated_plugins()) << (c.manifest ? c.manifest : "<none>");
    }
}

TEST(CuratedSource, ResourcesFirstThenTheSourceFolderOfADevelopmentRun) {
    testkit::TempHome home;
    const fs::path resources = home.root() / "resources";
    const fs::path checkout = home.root() / "checkout";
    // The variable names checkout/app, but the marketplace is looked up beside that folder, in
    // checkout/marketplace.
    home.env().set(codex_config::source_dir_variable, (checkout / "app").string());
    // Neither candidate exists yet, and a path that does not exist is not returned.
    EXPECT_FALSE(codex_config::quarn_marketplace_source(resources));

    fs::create_directories(checkout / "marketplace/quarn-curated");
    EXPECT_EQ(codex_config::quarn_marketplace_source(resources), checkout / "marketplace/quarn-curated");
    EXPECT_EQ(codex_config::quarn_marketplace_source(std::nullopt), checkout / "marketplace/quarn-curated");

    // From here both folders exist, so this decides precedence: resources win over the development
    // checkout.
    fs::create_directories(resources / "marketplace/quarn-curated");
    EXPECT_EQ(codex_config::quarn_marketplace_source(resources), resources / "marketplace/quarn-curated");

    home.env().unset(codex_config::source_dir_variable);
    // The checkout folder is still there, but without the variable and without resources nothing
    // leads to it.
    EXPECT_FALSE(codex_config::quarn_marketplace_source(std::nullopt));
}

TEST(CuratedSource, StaysAbsentUntilASnapshotIsActivated) {
    testkit::TempHome home;
    home.env().unset(codex_config::source_dir_variable);
    codex_config::init_quarn_curated_source(nullptr);
    EXPECT_FALSE(codex_config::quarn_curated_source());

    // The later activation wins. Neither folder is ever created, so activating does not depend on
    // the path being present.
    codex_config::activate_curated_snapshot({.root = home.root() / "first", .plugins = {}});
    codex_config::activate_curated_snapshot({.root = home.root() / "second", .plugins = {"docs"}});
    EXPECT_EQ(codex_config::quarn_curated_source(), home.root() / "second");
}

TEST(CuratedSource, APoisonedLockStillTakesTheNewFolder) {
    testkit::TempHome home;
    testkit::poison(codex_config::QUARN_CURATED_SOURCE);
    // Confirms the premise; without a poisoned lock the rest would only repeat the plain
    // activation.
    ASSERT_TRUE(codex_config::QUARN_CURATED_SOURCE.is_poisoned());
    codex_config::activate_curated_snapshot({.root = home.root() / "snapshot", .plugins = {}});
    EXPECT_EQ(codex_config::quarn_curated_source(), home.root() / "snapshot");
}
