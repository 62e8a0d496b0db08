/*
 * Checks how a curated marketplace manifest is validated and stored under the Codex home in a
 * folder named after its digest and length. The plugin_integrity tests pass the home explicitly
 * and cover repeated, altered, blocked and concurrent stores; the CuratedSnapshotRefresh tests
 * call the codex_config wrapper, which finds the home itself and records a rejection in the
 * activity log. Helpers build manifests, turn results into comparable strings and list the
 * snapshot folder, so that leftovers of a failed store show up as extra entries.
 */
#include "codex_config/curated_snapshot.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "commands/activity_log.hpp"
#include "platform/base/json.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using plugin_integrity::materialize_curated_snapshot;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

namespace fs = std::filesystem;

// Starting from json::Map::array() keeps "plugins" an array even when nothing is pushed, which the
// empty-list test needs. Entries are pushed unchecked, so a test can also pass one that is no
// object, such as the bare string "docs".
std::string manifest_with(const std::vector<json::Map>& plugins) {
    json::Map list = json::Map::array();
    for (const auto& plugin : plugins) list.push_back(plugin);
    return json::dump(json::Map{{"name", "quarn-curated"}, {"plugins", list}});
}

// Folds success and failure into one string, so one table column can expect either; "<ok>" stands
// for success.
std::string error_of(const Result<plugin_integrity::CuratedSnapshot>& done) {
    return done ? std::string("<ok>") : done.error();
}

fs::path snapshots(const testkit::TempHome& home) {
    return home.codex_home() / ".tmp/quarn-curated-snapshots";
}

// Directory iteration has no defined order, hence the sort. The iterator throws if the folder is
// missing, so call this only after something has been stored below it.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// The digest is part of the snapshot folder's name, so a different hash would no longer find
// snapshots stored earlier. Empty input gives the hash's start value, as no byte is mixed in.
TEST(CuratedSnapshot, DigestIsFnv1a64) {
    // Published test vectors of the 64-bit FNV-1a hash.
    EXPECT_EQ(plugin_integrity::fnv1a64_hex(""), "cbf29ce484222325");
    EXPECT_EQ(plugin_integrity::fnv1a64_hex("a"), "af63dc4c8601ec8c");
    EXPECT_EQ(plugin_integrity::fnv1a64_hex("foobar"), "85944171f73967e8");
}

TEST(CuratedSnapshot, StoresTheBytesUnchangedInAContentNamedFolder) {
    testkit::TempHome home;
    // The unknown "extra" key, the spacing and the final line feed would not all survive parsing
    // and dumping again, so they show that the given bytes are what gets stored.
    const std::string manifest =
        R"({"name": "quarn-curated", "extra": {"kept": [1, 2]}, "plugins": [{"name": "b", "x": 1}, {"name": "A"}]})"
        "\n";
    auto snapshot = materialize_curated_snapshot(home.codex_home(), manifest);
    ASSERT_TRUE(snapshot) << snapshot.error();
    // The length follows the digest, so two manifests that share a digest but differ in size still
    // get separate folders.
    const std::string folder = plugin_integrity::fnv1a64_hex(manifest) + "-" + std::to_string(manifest.size());
    EXPECT_EQ(snapshot->root, snapshots(home) / folder);
    // Names come back sorted, not in manifest order, where "b" stands first.
    EXPECT_THAT(snapshot->plugins, ElementsAre("A", "b"));
    EXPECT_EQ(testkit::read_file(snapshot->root / ".agents/plugins/marketplace.json"), manifest);
    EXPECT_THAT(entries(snapshots(home)), ElementsAre(folder));

    // The same manifest again writes nothing; a trailing line feed less is another manifest.
    fs::last_write_time(snapshot->root / ".agents/plugins/marketplace.json", fs::file_time_type{});
    auto again = materialize_curated_snapshot(home.codex_home(), manifest);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->root, snapshot->root);
    // The time was set to the clock's epoch before the second call; rewriting the file would have
    // moved it to the present.
    EXPECT_EQ(fs::last_write_time(snapshot->root / ".agents/plugins/marketplace.json"), fs::file_time_type{});
    // One byte less changes both digest and length, so this becomes a second folder beside the
    // first.
    auto shorter = materialize_curated_snapshot(home.codex_home(), manifest.substr(0, manifest.size() - 1));
    ASSERT_TRUE(shorter) << shorter.error();
    EXPECT_NE(shorter->root, snapshot->root);
    EXPECT_EQ(entries(snapshots(home)).size(), 2u);
}

// An empty array is valid, unlike a missing "plugins" or one that is an object.
TEST(CuratedSnapshot, AnEmptyPluginListIsASnapshot) {
    testkit::TempHome home;
    auto snapshot = materialize_curated_snapshot(home.codex_home(), manifest_with({}));
    ASSERT_TRUE(snapshot) << snapshot.error();
    EXPECT_THAT(snapshot->plugins, IsEmpty());
}

// Plugin names may hold letters, digits, dots, underscores and dashes; an empty name, a blank, a
// slash or a non-ASCII letter is refused. Duplicates are compared with case, so Docs and docs may
// stand together while docs twice may not. The rows share one home, which lets the count at the
// end cover them all.
TEST(CuratedSnapshot, ManifestRulesAndTheirMessages) {
    testkit::TempHome home;
    // The longest name accepted: 128 characters pass in the first row, and the same name with one
    // more "n", 129, is refused.
    const std::string longest(128, 'n');
    const struct {
        std::string manifest;
        std::string error;
    } cases[] = {
        {manifest_with({{{"name", longest}}, {{"name", "Docs"}}, {{"name", "docs"}}, {{"name", "a.b_c-9"}}}), "<ok>"},
        {"{nope", ""},
        {"[]", "marketplace 必须是 JSON object"},
        {R"({"plugins": []})", "marketplace name 必须是 quarn-curated"},
        {R"({"name": 1, "plugins": []})", "marketplace name 必须是 quarn-curated"},
        {R"({"name": "Quarn-Curated", "plugins": []})", "marketplace name 必须是 quarn-curated"},
        {R"({"name": "quarn-curated"})", "marketplace plugins 必须是数组"},
        {R"({"name": "quarn-curated", "plugins": {}})", "marketplace plugins 必须是数组"},
        {manifest_with({"docs"}), "marketplace plugin 缺少 name"},
        {manifest_with({{{"title", "docs"}}}), "marketplace plugin 缺少 name"},
        {manifest_with({{{"name", 3}}}), "marketplace plugin 缺少 name"},
        {manifest_with({{{"name", longest + "n"}}}), "marketplace plugin name 无效: " + longest + "n"},
        {manifest_with({{{"name", ""}}}), "marketplace plugin name 无效: "},
        {manifest_with({{{"name", "a b"}}}), "marketplace plugin name 无效: a b"},
        {manifest_with({{{"name", "../x"}}}), "marketplace plugin name 无效: ../x"},
        {manifest_with({{{"name", "döcs"}}}), "marketplace plugin name 无效: döcs"},
        {manifest_with({{{"name", "docs"}}, {{"name", "docs"}}}), "marketplace plugin name 重复: docs"},
    };
    for (const auto& c : cases) {
        std::string error = error_of(materialize_curated_snapshot(home.codex_home(), c.manifest));
        // An empty expectation means that the JSON parser words the message. Only the prefix is
        // compared, and since it takes 25 bytes in UTF-8, a size above 30 demands at least 6 bytes
        // of detail after it.
        if (c.error.empty())
            EXPECT_TRUE(error.starts_with("marketplace JSON 无效: ") && error.size() > 30) << error;
        else
            EXPECT_EQ(error, c.error) << c.manifest;
    }
    // Only the accepted manifest left a folder, and no staging folder is left behind.
    EXPECT_EQ(entries(snapshots(home)).size(), 1u);
}

TEST(CuratedSnapshot, AStoredManifestChangedBehindOurBackIsACollision) {
    testkit::TempHome home;
    const std::string manifest = manifest_with({{{"name", "docs"}}});
    auto snapshot = materialize_curated_snapshot(home.codex_home(), manifest);
    ASSERT_TRUE(snapshot) << snapshot.error();
    // Both names have four letters, so the altered file is as long as the original and a check of
    // its size alone would not notice the change.
    testkit::write_file(snapshot->root / ".agents/plugins/marketplace.json", manifest_with({{{"name", "evil"}}}));
    EXPECT_EQ(error_of(materialize_curated_snapshot(home.codex_home(), manifest)), "curated snapshot digest collision");
    // The altered file is reported but not repaired: its content must be the same after the failed
    // call.
    EXPECT_EQ(testkit::read_file(snapshot->root / ".agents/plugins/marketplace.json"),
              manifest_with({{{"name", "evil"}}}));
}

// The expected results are those of a POSIX rename onto an existing folder: it fails with
// ENOTEMPTY while the target holds anything and succeeds when the target is empty.
TEST(CuratedSnapshot, AnOccupiedRootFailsAndAnEmptyOneIsReplaced) {
    testkit::TempHome home;
    const std::string manifest = manifest_with({{{"name", "docs"}}});
    const fs::path root =
        snapshots(home) / (plugin_integrity::fnv1a64_hex(manifest) + "-" + std::to_string(manifest.size()));
    testkit::write_file(root / "stray.txt", "x");
    EXPECT_EQ(error_of(materialize_curated_snapshot(home.codex_home(), manifest)),
              "curated snapshot 原子落盘失败: " + std::string(std::strerror(ENOTEMPTY)));
    // Only the blocked root is listed, so the failed store has cleared away what it had prepared
    // next to it.
    EXPECT_THAT(entries(snapshots(home)), ElementsAre(root.filename().string()));

    // Removes the file but leaves the folder, so the next call meets an existing, empty root.
    fs::remove(root / "stray.txt");
    auto snapshot = materialize_curated_snapshot(home.codex_home(), manifest);
    ASSERT_TRUE(snapshot) << snapshot.error();
    EXPECT_EQ(testkit::read_file(root / ".agents/plugins/marketplace.json"), manifest);
}

// Writers that lose the race must accept the folder the winner has put in place, as it holds the
// same bytes, and not report that the root is occupied.
TEST(CuratedSnapshot, ConcurrentWritersOfOneManifestAgree) {
    testkit::TempHome home;
    const std::string manifest = manifest_with({{{"name", "docs"}}, {{"name", "notes"}}});
    // Sized before any thread starts, so the references the threads hold stay valid and each
    // thread writes to its own element.
    std::vector<std::string> errors(8);
    std::vector<std::thread> writers;
    for (auto& error : errors)
        writers.emplace_back([&] { error = error_of(materialize_curated_snapshot(home.codex_home(), manifest)); });
    // The join has to come before the errors are read; otherwise the check would race with the
    // writers.
    for (auto& writer : writers) writer.join();
    for (const auto& error : errors) EXPECT_EQ(error, "<ok>");
    EXPECT_EQ(entries(snapshots(home)).size(), 1u);
}

TEST(CuratedSnapshotRefresh, ARejectedManifestIsRecorded) {
    testkit::TempHome home;
    EXPECT_FALSE(codex_config::materialize_curated_snapshot(R"({"name": "other", "plugins": []})"));
    auto good = codex_config::materialize_curated_snapshot(manifest_with({{{"name", "docs"}}}));
    ASSERT_TRUE(good);
    EXPECT_THAT(good->plugins, ElementsAre("docs"));

    // Two calls were made but one line is expected: the rejection is logged, the success is not.
    auto lines = testkit::read_lines(home.codex_home() / shell::activity_file_name);
    // An ASSERT, because the next step indexes lines[0].
    ASSERT_EQ(lines.size(), 1u);
    auto record = json::parse(lines[0]).value();
    EXPECT_EQ(record["type"], "catalog.plugin.readback");
    EXPECT_EQ(record["summary"], "Quarn curated catalog refresh rejected");
    EXPECT_EQ(record["status"], "failed");
    EXPECT_EQ(record["payload"]["marketplace"], "quarn-curated");
    EXPECT_EQ(record["error"], "marketplace name 必须是 quarn-curated");
}

TEST(CuratedSnapshotRefresh, WithoutACodexHomeNothingIsStored) {
    testkit::TempHome home;
    home.env().unset("HOME");
    home.env().unset("CODEX_HOME");
    EXPECT_FALSE(codex_config::materialize_curated_snapshot(manifest_with({{{"name", "docs"}}})));
    // codex_home() still names the temporary folder after the variables are gone, so this proves
    // that nothing was written there by another way.
    EXPECT_FALSE(fs::exists(home.codex_home() / ".tmp"));
}
