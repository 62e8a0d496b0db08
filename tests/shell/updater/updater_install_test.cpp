// Downloading and installing an update: archives made and signed with minisign at test time, served
// over loopback HTTPS, installed into a fake bundle; every bad signature leaves the bundle as it was
// and no download behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "shell/updater/install.hpp"
#include "shell/updater/updater.hpp"
#include "support/fake_http_server.hpp"
#include "support/release_kit.hpp"
#include "support/temp_home.hpp"

namespace quarn::shell::updater {
namespace {

// Replaces whatever the route answered before (queued replies would answer in turn).
void serve(testkit::FakeHttpServer& server, const std::string& path, testkit::Reply reply) {
    // Replacing the reply is what lets a test call publish once per case, or publish first and
    // then spoil a single route.
    server.on("GET", path, [reply](const testkit::RecordedRequest&) { return reply; });
}

namespace fs = std::filesystem;
using testing::HasSubstr;

constexpr std::string_view archive_path = "/quarn/quarn.app.tar.gz";

// The .minisig text's lines, changed by `edit`, encoded again.
std::string edit_signature(const std::string& base64_sig, const std::function<void(std::vector<std::string>&)>& edit) {
    // A .minisig holds four lines: an untrusted comment, the signature, a trusted comment and a
    // second signature that covers the first one and the trusted comment. The edits below address
    // them by index, so lines[1] is the signature and lines[2] the trusted comment.
    std::string text = testkit::unbase64(base64_sig);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        // On a last line without a newline end is npos, and substr cuts the oversized count at the
        // end of the text.
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    edit(lines);
    std::string joined;
    // A newline follows every line, the last included, so a text that ended with one comes back
    // unchanged when the edit does nothing.
    for (const auto& line : lines) joined += line + "\n";
    return testkit::base64(joined);
}

// The signature line with the key id of `other_sig`'s line.
std::string with_key_id_of(const std::string& base64_sig, const std::string& other_sig) {
    std::string other_line;
    // Used as a reader here: the edit copies the decoded line out and the re-encoded result is
    // dropped.
    edit_signature(other_sig, [&](std::vector<std::string>& lines) { other_line = testkit::unbase64(lines[1]); });
    return edit_signature(base64_sig, [&](std::vector<std::string>& lines) {
        std::string bytes = testkit::unbase64(lines[1]);
        // The decoded line is two bytes naming the algorithm, eight bytes of key id and then the
        // 64 byte signature. Bytes 2 to 9 are replaced, so the line claims the other key while its
        // signature stays as made.
        bytes.replace(2, 8, other_line.substr(2, 8));
        lines[1] = testkit::base64(bytes);
    });
}

std::string flip_key_id(const std::string& base64_sig) {
    return edit_signature(base64_sig, [](std::vector<std::string>& lines) {
        std::string bytes = testkit::unbase64(lines[1]);
        // Byte 5 lies within the key id, so the algorithm and the signature itself are untouched.
        bytes[5] = static_cast<char>(bytes[5] ^ 0x01);
        lines[1] = testkit::base64(bytes);
    });
}

// Builds both ends of an update: an old bundle in an Applications folder, and a new one packed as
// a release archive that a test signs and serves. The two tree snapshots taken at the start are
// the yardstick: after an install the bundle must equal new_tree, after a refusal old_tree.
class UpdateInstall : public testing::Test {
protected:
    UpdateInstall()
        : certs(testkit::TestCertificates::create(dir.path())),
          server(certs),
          kit(dir.path() / "keys"),
          other_kit(dir.path() / "other-keys") {
        apps = dir.path() / "Applications";
        bundle = apps / "quarn.app";
        testkit::make_fake_bundle(bundle, "old");
        fs::path release = dir.path() / "release";
        testkit::make_fake_bundle(release / "quarn.app", "new");
        archive = release / "quarn.app.tar.gz";
        testkit::pack_tar_gz(release / "quarn.app", archive);
        new_tree = testkit::tree_snapshot(release / "quarn.app");
        old_tree = testkit::tree_snapshot(bundle);
    }

    // Serves a manifest offering 0.8.0 with `signature` and the archive bytes `served`.
    void publish(const std::string& signature, std::optional<std::string> served = std::nullopt) {
        json::Map manifest = {
            {"version", "0.8.0"},
            {"notes", "n"},
            {"platforms",
             {{"linux-x86_64", {{"url", server.url(std::string(archive_path))}, {"signature", signature}}}}}};
        serve(server, "/quarn/latest.json", testkit::Reply::json(json::dump(manifest)));
        testkit::Reply reply = testkit::Reply::text(served.value_or(testkit::read_file(archive)));
        reply.content_type = "application/gzip";
        serve(server, std::string(archive_path), reply);
    }

    Updater updater(std::optional<fs::path> at_bundle) {
        return Updater(UpdaterSettings{.endpoint = server.url("/quarn/latest.json"),
                                       .public_key = kit.public_key(),
                                       .current_version = "0.7.2035",
                                       .bundle = [at_bundle] { return at_bundle; },
                                       .ca_file = certs.ca_file});
    }

    // The same updater must do both steps, since the install uses what its last check found.
    // Failures of the first step carry the prefix "check: ", so a test that compares whole texts
    // cannot mistake one step for the other.
    Result<void> check_and_install(Updater& u) {
        auto offer = u.check();
        if (!offer) return fail("check: " + offer.error());
        if (!offer->has_value()) return fail("check offered nothing");
        return u.download_and_install([&](const DownloadEvent& e) { events.push_back(e); });
    }

    std::vector<std::string> folder_names(const fs::path& folder) const {
        std::vector<std::string> names;
        // The order is unspecified; that does no harm as long as tests expect a single name.
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        return names;
    }

    // Order matters: certs, the server and both key folders are set up from members declared above
    // them, and dir outlives them all.
    testkit::TempDir dir;
    testkit::TestCertificates certs;
    testkit::FakeHttpServer server;
    testkit::ReleaseKit kit;
    testkit::ReleaseKit other_kit;
    fs::path apps, bundle, archive;
    std::map<std::string, std::string> old_tree, new_tree;
    std::vector<DownloadEvent> events;
};

TEST_F(UpdateInstall, PrehashedAndLegacySignaturesInstallTheNewBundleWithProgress) {
    // Minisign can sign a hash of the file or, in the older form, the file itself; both must be
    // accepted. The bundle is put back to the old one for each round, as the round before has
    // replaced it.
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "prehashed");
        events.clear();
        fs::remove_all(bundle);
        testkit::make_fake_bundle(bundle, "old");
        publish(kit.sign(archive, legacy));
        auto u = updater(bundle);
        auto done = check_and_install(u);
        ASSERT_TRUE(done) << done.error();
        EXPECT_EQ(testkit::tree_snapshot(bundle), new_tree);
        // Work files may lie next to the bundle during the install, so the folder must hold
        // nothing else afterwards.
        EXPECT_EQ(folder_names(apps), std::vector<std::string>{"quarn.app"}) << "the staging folder stayed";

        // At least three events are needed: Started, one or more pieces of progress, and Finished.
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events.front().to_json(),
                  R"({"event":"Started","data":{"contentLength":)" + std::to_string(fs::file_size(archive)) + "}}");
        EXPECT_EQ(events.back().to_json(), R"({"event":"Finished"})");
        std::uint64_t received = 0;
        // Skips the first and the last event. The pieces in between must add up to the archive's
        // size, which is also the length announced by Started, or a progress bar would not end at
        // its full width.
        for (std::size_t i = 1; i + 1 < events.size(); ++i) {
            EXPECT_EQ(events[i].kind, DownloadEvent::Kind::progress);
            received += events[i].chunk_length;
        }
        EXPECT_EQ(received, fs::file_size(archive));
    }
}

TEST_F(UpdateInstall, ABadSignatureLeavesTheBundleAsItWasAndNoDownload) {
    std::string good = kit.sign(archive);
    std::string good_legacy = kit.sign(archive, true);
    std::string bytes = testkit::read_file(archive);
    std::string flipped = bytes;
    // One bit in the middle changes and the length stays the same, so the size cannot give the
    // change away.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x40);
    std::string foreign = other_kit.sign(archive);
    struct Case {
        std::string name;
        std::string signature;
        std::optional<std::string> served;
        std::string error;
    };
    const Case cases[] = {
        {"a flipped byte, prehashed", good, flipped, "does not match its signature"},
        {"a flipped byte, legacy", good_legacy, flipped, "does not match its signature"},
        {"another key", foreign, std::nullopt, "signed with another key"},
        {"another key claiming our key id", with_key_id_of(foreign, good), std::nullopt,
         "does not match its signature"},
        {"another key id", flip_key_id(good), std::nullopt, "signed with another key"},
        {"a forged trusted comment",
         edit_signature(good, [](std::vector<std::string>& lines) { lines[2] = "trusted comment: forged"; }),
         std::nullopt, "trusted comment does not match"},
        {"a signature that is no minisig", testkit::base64("hello"), std::nullopt, "not a minisign signature"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        publish(c.signature, c.served);
        auto u = updater(bundle);
        auto done = check_and_install(u);
        ASSERT_FALSE(done);
        EXPECT_THAT(done.error(), HasSubstr(c.error));
        EXPECT_EQ(testkit::tree_snapshot(bundle), old_tree);
        EXPECT_EQ(folder_names(apps), std::vector<std::string>{"quarn.app"}) << "the download stayed";
        // Finished must not be reported for a refused archive, even though its bytes arrived in
        // full.
        for (const auto& e : events) EXPECT_NE(e.kind, DownloadEvent::Kind::finished);
        events.clear();
    }
}

// An older release signed with the right key, served under a newer manifest version, and an archive
// whose links lead outside once followed: refused, the bundle as it was.
TEST_F(UpdateInstall, AReplayedOldReleaseAndAChainedLinkArchiveAreRefused) {
    fs::path chained_release = dir.path() / "chained";
    testkit::make_fake_bundle(chained_release / "quarn.app", "new");
    fs::create_symlink(".", chained_release / "quarn.app/Contents/x");
    // Read as text, this target stays inside quarn.app. Followed, x is Contents itself, so the
    // three climbs start there and pass quarn.app and the unpacking folder.
    fs::create_symlink("x/x/../../../outside", chained_release / "quarn.app/Contents/z");
    fs::path chained = chained_release / "quarn.app.tar.gz";
    testkit::pack_tar_gz(chained_release / "quarn.app", chained);
    struct Case {
        std::string name;
        std::string signature;
        std::optional<std::string> served;
        std::string error;
    };
    // These archives carry valid signatures from the right key, so the refusal comes from the
    // later checks. The version is taken from the trusted comment, which is signed, and has to
    // agree with the manifest, which is not. The chained link passes both checks and fails while
    // unpacking.
    const Case cases[] = {
        {"an old release replayed", kit.sign(archive, false, "quarn test release\tversion:0.7.0"), std::nullopt,
         "signed as version 0.7.0, not the offered 0.8.0"},
        {"the running version replayed", kit.sign(archive, false, "version:0.7.2035"), std::nullopt,
         "signed as version 0.7.2035, not the offered 0.8.0"},
        {"no version signed", kit.sign(archive, false, "quarn test release"), std::nullopt, "names no version"},
        {"a chained link", kit.sign(chained), testkit::read_file(chained), "leads outside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        publish(c.signature, c.served);
        auto u = updater(bundle);
        auto done = check_and_install(u);
        ASSERT_FALSE(done);
        EXPECT_THAT(done.error(), HasSubstr(c.error));
        EXPECT_EQ(testkit::tree_snapshot(bundle), old_tree);
        EXPECT_EQ(folder_names(apps), std::vector<std::string>{"quarn.app"}) << "the download stayed";
        events.clear();
    }
}

TEST(SignedVersion, MustBeTheOfferedOneAndNewer) {
    // The arguments are the trusted comment, the offered version and the running one. Fields are
    // separated by tabs, and the version may stand between others.
    EXPECT_TRUE(check_signed_version("timestamp:1\tversion:0.8.0\tfile:q.tar.gz", "0.8.0", "0.7.1"));
    // The build data after "+" is ignored when the two are compared, and a release counts as newer
    // than its own rc.1.
    EXPECT_TRUE(check_signed_version("version:0.8.0+build.5", "0.8.0", "0.8.0-rc.1"));
    EXPECT_FALSE(check_signed_version("version:0.8.0", "0.8.1", "0.7.1"));
    // Matching the offer is not enough: the signed version must also be above the running one.
    EXPECT_FALSE(check_signed_version("version:0.8.0", "0.8.0", "0.8.0"));
    EXPECT_FALSE(check_signed_version("version:v0.8.0", "0.8.0", "0.7.1"));
    // A number in free text does not count; the field needs its "version:" name.
    EXPECT_FALSE(check_signed_version("release 0.8.0", "0.8.0", "0.7.1"));
}

TEST_F(UpdateInstall, WithoutABundleNothingIsDownloaded) {
    publish(kit.sign(archive));
    // Three ways of having no usable bundle: none at all, a relative path, and an absolute path
    // where nothing exists.
    for (std::optional<fs::path> where : {std::optional<fs::path>(), std::optional<fs::path>("relative/quarn.app"),
                                          std::optional<fs::path>(apps / "missing.app")}) {
        auto u = updater(where);
        auto done = check_and_install(u);
        ASSERT_FALSE(done);
        // The text lacks the "check: " prefix, so the check went through and the refusal came from
        // the install step.
        EXPECT_EQ(done.error(), "cannot update: the app does not run from an app bundle");
    }
    // The location is judged before the download begins: after three attempts the archive was
    // never requested and not even a Started event was sent.
    EXPECT_TRUE(server.requests_to(std::string(archive_path)).empty());
    EXPECT_TRUE(events.empty());
}

TEST_F(UpdateInstall, InstallsOnlyWhatTheLastCheckFound) {
    publish(kit.sign(archive));
    auto u = updater(bundle);
    auto unchecked = u.download_and_install([](const DownloadEvent&) {});
    ASSERT_FALSE(unchecked);
    EXPECT_EQ(unchecked.error(), "no update to install: the last check found none");

    // This check finds 0.8.0 and would allow an install. The next one sees the running version and
    // must clear that find, or the install below would use an offer that no longer holds.
    ASSERT_TRUE(u.check());
    serve(server, "/quarn/latest.json",
          testkit::Reply::json(R"({"version":"0.7.2035","url":"https://127.0.0.1/x","signature":"c2ln"})"));
    auto current = u.check();
    ASSERT_TRUE(current && !current->has_value());
    auto after_null = u.download_and_install([](const DownloadEvent&) {});
    ASSERT_FALSE(after_null);
    EXPECT_EQ(after_null.error(), "no update to install: the last check found none");
    EXPECT_EQ(testkit::tree_snapshot(bundle), old_tree);
}

TEST_F(UpdateInstall, AnArchiveWithoutOneAppBundleIsRefusedAfterItsSignature) {
    fs::path loose = dir.path() / "loose";
    fs::create_directories(loose / "stuff");
    testkit::write_file(loose / "stuff/readme", "x");
    fs::path loose_archive = dir.path() / "loose.tar.gz";
    testkit::pack_tar_gz(loose / "stuff", loose_archive);
    // The archive is signed properly, so the error shows that its content is looked at once the
    // signature has passed.
    publish(kit.sign(loose_archive), testkit::read_file(loose_archive));
    auto u = updater(bundle);
    auto done = check_and_install(u);
    ASSERT_FALSE(done);
    // The archive's one folder, "stuff", is not an app bundle, so there is nothing that could
    // replace the installed one.
    EXPECT_EQ(done.error(), "the update archive does not hold exactly one app bundle");
    EXPECT_EQ(testkit::tree_snapshot(bundle), old_tree);
    EXPECT_EQ(folder_names(apps), std::vector<std::string>{"quarn.app"});
}

TEST_F(UpdateInstall, AFailedDownloadLeavesNothingBehind) {
    publish(kit.sign(archive));
    // Only the archive's route is changed; the manifest still answers, so the check succeeds and
    // the failure falls into the download.
    serve(server, std::string(archive_path), testkit::Reply::text("missing", 404));
    auto u = updater(bundle);
    auto done = check_and_install(u);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "cannot download the update: the server answered HTTP 404");
    EXPECT_EQ(testkit::tree_snapshot(bundle), old_tree);
    EXPECT_EQ(folder_names(apps), std::vector<std::string>{"quarn.app"});
}

TEST_F(UpdateInstall, WhenTheNewBundleCannotBePutInPlaceTheOldOneIsRestored) {
    fs::path backup = dir.path() / "previous.app";
    // Calls the swap directly with a new bundle that was never made, so putting it in place must
    // fail whatever the user's rights are.
    auto swapped = swap_in(dir.path() / "vanished.app", bundle, backup);
    ASSERT_FALSE(swapped);
    EXPECT_THAT(swapped.error(), HasSubstr("cannot put the new app bundle in place"));
    EXPECT_EQ(testkit::tree_snapshot(bundle), old_tree);
    // The old tree is back under its own name and nothing remains under the backup name, so a
    // later swap would find that name free.
    EXPECT_FALSE(fs::exists(backup));
}

}  // namespace
}  // namespace quarn::shell::updater
