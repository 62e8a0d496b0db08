// Unpacking an update archive: what a bundle holds comes out as it went in, and any entry that would
// land outside the staging folder is refused with nothing written outside.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/process.hpp"
#include "shell/updater/unpack.hpp"
#include "support/release_kit.hpp"
#include "support/temp_home.hpp"

namespace quarn::shell::updater {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// Writes a .tar.gz with Python's tarfile, which (unlike tar) packs whatever names it is given. Each
// entry is "kind name [target-or-text]": kind file, dir or link.
void craft_archive(const fs::path& archive, const std::vector<std::vector<std::string>>& entries,
                   const std::string& format = "GNU") {
    // The script receives the archive path, the format and then three arguments per entry. The
    // format name is completed to a tarfile constant, so "GNU" selects GNU_FORMAT. Beyond the
    // kinds named above it knows "hard" for a hard link and "setuid" for a file with mode 4755;
    // other files get 0644.
    std::string script = R"(import io, sys, tarfile
with tarfile.open(sys.argv[1], "w:gz", format=getattr(tarfile, sys.argv[2] + "_FORMAT")) as out:
    args = sys.argv[3:]
    while args:
        kind, name, extra = args[0], args[1], args[2]
        args = args[3:]
        info = tarfile.TarInfo(name)
        if kind == "dir":
            info.type = tarfile.DIRTYPE
            info.mode = 0o755
            out.addfile(info)
        elif kind == "link":
            info.type = tarfile.SYMTYPE
            info.linkname = extra
            out.addfile(info)
        elif kind == "hard":
            info.type = tarfile.LNKTYPE
            info.linkname = extra
            out.addfile(info)
        else:
            data = extra.encode()
            info.size = len(data)
            info.mode = 0o4755 if kind == "setuid" else 0o644
            out.addfile(info, io.BytesIO(data))
)";
    std::vector<std::string> argv = {"python3", "-c", script, archive.string(), format};
    for (const auto& e : entries) {
        argv.push_back(e[0]);
        argv.push_back(e[1]);
        // The script steps through its arguments by threes, so an entry without a third part still
        // has to pass an empty one or the following entries would shift.
        argv.push_back(e.size() > 2 ? e[2] : "");
    }
    auto out = process::run({.argv = argv});
    // A fatal assertion ends just this helper, not the calling test, which would then go on and
    // fail at the missing archive.
    ASSERT_TRUE(out && out->success()) << (out ? out->err : out.error());
}

class Unpack : public testing::Test {
protected:
    Unpack() {
        // The target lies two levels below the temporary folder on purpose. An entry "../escaped"
        // would land in staging and "../../escaped" in the temporary folder itself, both places
        // the tests can inspect and that vanish with the fixture.
        into = dir.path() / "staging" / "unpacked";
        fs::create_directories(into);
    }
    testkit::TempDir dir;
    fs::path into;
};

TEST_F(Unpack, ABundlePackedByTarComesOutAsItWent) {
    fs::path bundle = dir.path() / "src" /
                      "Quarn With A Long Name That Needs More Than The Old Header Field Of One Hundred Bytes.app";
    testkit::make_fake_bundle(bundle, "new");
    // Together with the bundle's name this makes entry names longer than the 100 bytes of a tar
    // header's name field, so the unpacker has to join names spread over more than one field or
    // header.
    fs::create_directories(bundle /
                           "Contents/Resources/a/very/deep/folder/path/that/keeps/going/on/and/on/for/a/while");
    // Tar stores data in blocks of 512 bytes. 70,000 bytes fill 136 blocks and 368 bytes of
    // another, so the last 144 bytes of padding must not reach the file.
    testkit::write_file(bundle / "Contents/Resources/a/very/deep/folder/path/that/keeps/going/on/and/on/for/a/while/f",
                        std::string(70'000, 'z'));
    // An empty file is a header with no data block after it; the next header follows at once.
    testkit::write_file(bundle / "Contents/empty", "");
    fs::path archive = dir.path() / "a.tar.gz";
    testkit::pack_tar_gz(bundle, archive);
    auto done = unpack_tar_gz(archive, into);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(testkit::tree_snapshot(into / bundle.filename()), testkit::tree_snapshot(bundle));
}

TEST_F(Unpack, EntriesLeadingOutsideAreRefused) {
    struct Case {
        std::string name;
        std::vector<std::vector<std::string>> entries;
        std::string error;
    };
    // Targets are judged from the entry's own folder: "../../.." in q.app/out climbs past q.app,
    // unpacked and staging. In the file case both links stay inside and the file would land in
    // q.app, yet it is refused, because writing through a link is not allowed wherever the link
    // leads. The hard link is refused for its kind, although it names a file of the same archive.
    const Case cases[] = {
        {"a climbing name", {{"file", "../escaped", "x"}}, "\"../escaped\" leads outside"},
        {"a climbing name inside", {{"dir", "q.app", ""}, {"file", "q.app/../../escaped", "x"}}, "leads outside"},
        {"an absolute name", {{"file", (fs::path("/tmp") / "quarn-unpack-escaped").string(), "x"}}, "leads outside"},
        {"a link out by ..", {{"link", "q.app/out", "../../.."}}, "\"q.app/out\" leads outside"},
        {"an absolute link", {{"link", "q.app/out", "/etc"}}, "leads outside"},
        {"a file through a link",
         {{"link", "q.app/inner", "."}, {"link", "q.app/inner2", "inner"}, {"file", "q.app/inner2/f", "x"}},
         "\"q.app/inner2/f\" leads outside"},
        {"a hard link", {{"file", "q.app/a", "x"}, {"hard", "q.app/b", "q.app/a"}}, "neither a file, a folder nor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path archive = dir.path() / "evil.tar.gz";
        craft_archive(archive, c.entries);
        auto done = unpack_tar_gz(archive, into);
        ASSERT_FALSE(done);
        EXPECT_THAT(done.error(), HasSubstr(c.error));
        EXPECT_FALSE(fs::exists(dir.path() / "staging" / "escaped"));
        EXPECT_FALSE(fs::exists(dir.path() / "escaped"));
        // An absolute name would bypass the temporary folder altogether, so this place is checked
        // by its full path.
        EXPECT_FALSE(fs::exists("/tmp/quarn-unpack-escaped"));
        // The folder starts empty for the next case, so files or links a case has already unpacked
        // cannot meet the names of the following one.
        fs::remove_all(into);
        fs::create_directories(into);
    }
}

TEST_F(Unpack, ALinkThatStaysInsideIsKeptAndSetIdBitsAreDropped) {
    fs::path archive = dir.path() / "ok.tar.gz";
    // q.app/sub has no entry of its own, so the unpacker must create it for the link. Read from
    // there, "../tool" is q.app/tool, which stays inside. The entry "./" names the target folder
    // itself and has to be accepted.
    craft_archive(
        archive,
        {{"dir", "q.app", ""}, {"setuid", "q.app/tool", "#!"}, {"link", "q.app/sub/up", "../tool"}, {"dir", "./", ""}});
    auto done = unpack_tar_gz(archive, into);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(fs::read_symlink(into / "q.app/sub/up"), "../tool");
    // The comparison covers the whole mode including the set-id bits: 4755 went in and 0755 must
    // come out.
    EXPECT_EQ(fs::status(into / "q.app/tool").permissions(), fs::perms(0755));
}

// A link's target is read lexically, which holds only until it passes through another link: a ".."
// after one is refused, whichever entry comes first. Links that only descend through links (a
// framework's "Versions/Current") stay.
TEST_F(Unpack, ALinkClimbingAfterAnotherLinkIsRefused) {
    struct Case {
        std::string name;
        std::vector<std::vector<std::string>> entries;
        bool refused;
    };
    // In the first case the text of z reads as q.app/outside. Followed on disk, x is q.app itself,
    // so x/x is still q.app, and the two climbs reach unpacked and then staging: outside. In the
    // third case x/.. ends in q.app, which is inside, but is refused all the same, since the rule
    // looks at a climb after a link and not at where it ends.
    const Case cases[] = {
        {"a chain through a link to the folder itself",
         {{"dir", "q.app", ""}, {"link", "q.app/x", "."}, {"link", "q.app/z", "x/x/../../outside"}},
         true},
        {"the climbing link before the one it passes",
         {{"dir", "q.app", ""}, {"link", "q.app/z", "x/../.."}, {"link", "q.app/x", "."}},
         true},
        {"a climb that ends on the link",
         {{"dir", "q.app/a", ""}, {"link", "q.app/a/x", "."}, {"link", "q.app/a/y", "x/.."}},
         true},
        {"framework links descending through a link",
         {{"dir", "q.app/F.framework/Versions/A", ""},
          {"file", "q.app/F.framework/Versions/A/F", "bin"},
          {"link", "q.app/F.framework/Versions/Current", "A"},
          {"link", "q.app/F.framework/F", "Versions/Current/F"}},
         false},
        {"a climb before any link", {{"file", "q.app/tool", "#!"}, {"link", "q.app/sub/up", "../tool"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path archive = dir.path() / "chain.tar.gz";
        // Entries keep their given order in the archive, which the second case needs: its climbing
        // link arrives before x is known to be a link.
        craft_archive(archive, c.entries);
        auto done = unpack_tar_gz(archive, into);
        if (c.refused) {
            ASSERT_FALSE(done);
            EXPECT_THAT(done.error(), HasSubstr("leads outside"));
        } else {
            EXPECT_TRUE(done) << done.error();
        }
        fs::remove_all(into);
        fs::create_directories(into);
    }
}

// The folder name has 96 bytes, the file's 96 + 1 + 60 = 157 and the link's 167, all but the first
// above the 100 byte name field.
TEST_F(Unpack, LongNamesComeTogetherInEveryHeaderFormat) {
    std::string folder = "q.app/" + std::string(90, 'd');
    std::string name = folder + "/" + std::string(60, 'f');
    std::string link = folder + "/" + std::string(70, 'l');
    // The three formats carry a long name differently: USTAR splits it at a slash into a prefix
    // and a name, GNU puts it into an entry of its own before the real one, and PAX into an
    // extended header.
    for (const char* format : {"USTAR", "GNU", "PAX"}) {
        SCOPED_TRACE(format);
        fs::path archive = dir.path() / (std::string(format) + ".tar.gz");
        craft_archive(
            archive,
            {{"dir", "q.app", ""}, {"dir", folder, ""}, {"file", name, "long"}, {"link", link, std::string(60, 'f')}},
            format);
        auto done = unpack_tar_gz(archive, into);
        ASSERT_TRUE(done) << done.error();
        EXPECT_EQ(testkit::read_file(into / name), "long");
        EXPECT_EQ(fs::read_symlink(into / link), std::string(60, 'f'));
        fs::remove_all(into);
        fs::create_directories(into);
    }
}

TEST_F(Unpack, ABrokenOrCutArchiveFails) {
    fs::path bundle = dir.path() / "src" / "q.app";
    testkit::make_fake_bundle(bundle, "new");
    testkit::write_file(bundle / "big", std::string(300'000, 'q'));
    fs::path archive = dir.path() / "a.tar.gz";
    testkit::pack_tar_gz(bundle, archive);
    std::string bytes = testkit::read_file(archive);

    fs::path cut = dir.path() / "cut.tar.gz";
    // Half the file keeps the gzip header and loses the end of the compressed stream, so the
    // failure has to be noticed while reading and not from the first bytes.
    testkit::write_file(cut, bytes.substr(0, bytes.size() / 2));
    auto cut_done = unpack_tar_gz(cut, into);
    ASSERT_FALSE(cut_done);
    EXPECT_EQ(cut_done.error(), "the update archive is not a readable gzip file");

    fs::path plain = dir.path() / "plain.tar.gz";
    // This text lacks the two bytes a gzip file begins with, so it fails at the very start.
    testkit::write_file(plain, "not gzip at all");
    EXPECT_FALSE(unpack_tar_gz(plain, into));
}

}  // namespace
}  // namespace quarn::shell::updater
