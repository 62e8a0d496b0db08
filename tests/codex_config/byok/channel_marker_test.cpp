// The channel marker at the end of config.toml: earlier markers go, everything else stays as it was,
// and a file the writer cannot read, or cannot replace, keeps its bytes.
#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>

#include "byok_kit.hpp"
#include "codex_config/byok/channel_marker.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using testkit::channel;
using testkit::read_file;
using testkit::write_file;

namespace {

// The line for channel("c1") with the kit's defaults. It includes the final line feed, so the
// cases below can simply append it.
const std::string c1_marker = "# quarn channel id=c1 provider=openai path=direct priority=0 fallback=false\n";

// The expected text is a std::string because it is joined with c1_marker at run time, while the
// input is a plain literal.
struct MarkerCase {
    const char* name;
    const char* before;
    std::string after;
};

// A marker may be indented, but its start must match exactly: a missing blank after the hash sign,
// a capital Q or a missing id keeps the line. CRLF turns into LF, while a CR without LF is content
// and stays, so "a = 1\r" gains only the line feed. That missing line feed is added after "a = 1",
// but not to a text of nothing but white space, where the marker follows the tab directly. The
// table uses c1_marker, which therefore has to be defined above it.
const MarkerCase marker_cases[] = {
    {"two_old_markers_one_indented",
     "# quarn channel id=old provider=glm path=direct priority=3 fallback=true\nmodel = \"m\"\n"
     "  \t# quarn channel id=older\n[x]\n",
     "model = \"m\"\n[x]\n" + c1_marker},
    {"look_alikes_stay", "#quarn channel id=a\n# Quarn channel id=b\n# quarn channel\n",
     "#quarn channel id=a\n# Quarn channel id=b\n# quarn channel\n" + c1_marker},
    {"crlf_becomes_lf", "a = 1\r\nb = 2\r\n", "a = 1\nb = 2\n" + c1_marker},
    {"lone_cr_at_the_end_stays", "a = 1\r", "a = 1\r\n" + c1_marker},
    {"trailing_blank_lines_kept", "a = 1\n\n\n", "a = 1\n\n\n" + c1_marker},
    {"last_line_without_lf", "a = 1", "a = 1\n" + c1_marker},
    {"white_space_only", "  \n\t", "  \n\t" + c1_marker},
    {"only_a_marker", "# quarn channel id=x\n", c1_marker},
    {"empty", "", c1_marker},
};

// Makes GoogleTest name the case in its messages instead of dumping the bytes of the struct.
void PrintTo(const MarkerCase& c, std::ostream* out) {
    *out << c.name;
}

class MarkerText : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(MarkerText, OldMarkersGoAndOneLineIsAppended) {
    EXPECT_EQ(codex_config::with_channel_marker(GetParam().before, channel("c1")), GetParam().after);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Texts, MarkerText, ::testing::ValuesIn(marker_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Letters, digits, dot, hyphen and underscore pass; a blank, a slash or an equals sign becomes an
// underscore, which keeps the key=value fields separable. Replacement counts characters, not
// bytes: the two Chinese characters take six bytes in UTF-8 and give two underscores. The priority
// is written as it is, even when negative.
TEST(MarkerLine, FieldsAreSanitisedPerCharacter) {
    struct Case {
        std::string id;
        std::string path;
        std::int32_t priority;
        bool fallback;
        std::string line;
    } cases[] = {
        {"a b/c", "direct", 0, false,
         "# quarn channel id=a_b_c provider=openai path=direct priority=0 fallback=false\n"},
        {"渠道", "gateway", 2, true, "# quarn channel id=__ provider=openai path=gateway priority=2 fallback=true\n"},
        {"k=v.x-y_z", "di rect", -1, false,
         "# quarn channel id=k_v.x-y_z provider=openai path=di_rect priority=-1 fallback=false\n"},
    };
    for (const auto& c : cases) {
        auto one = channel(c.id, c.path, c.priority);
        one.fallback_enabled = c.fallback;
        EXPECT_EQ(codex_config::with_channel_marker("", one), c.line) << c.id;
    }
}

TEST(MarkerFile, MissingFileIsCreatedWithTheMarkerOnly) {
    testkit::TempDir dir;
    auto path = dir.path() / "config.toml";
    ASSERT_TRUE(codex_config::write_byok_channel_marker(path, channel("c1")));
    EXPECT_EQ(read_file(path), c1_marker);
    // The mask leaves the nine access bits plus the special ones, so equality means exactly mode
    // 0600, with nothing for group or others.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(MarkerFile, UnreadableFileIsTheErrorAndStaysByteIdentical) {
    testkit::TempDir dir;
    auto path = dir.path() / "config.toml";
    // The byte e9 followed by a blank is not valid UTF-8, which is what makes this file unreadable
    // as text.
    const std::string bytes = "model = \"m\"\n# caf\xe9 note\n";
    write_file(path, bytes);
    auto written = codex_config::write_byok_channel_marker(path, channel("c1"));
    ASSERT_FALSE(written) << "the user's configuration was replaced by the marker";
    EXPECT_EQ(read_file(path), bytes);
}

// The file itself stays writable and only its folder is closed, so the expected failure shows that
// the writer needs a new file in the folder and does not overwrite the old one in place.
TEST(MarkerFile, FailedWriteLeavesTheOldFile) {
    testkit::TempDir dir;
    auto path = dir.path() / "config.toml";
    write_file(path, "model = \"m\"\n");
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
    // A folder that takes no temporary file.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    auto written = codex_config::write_byok_channel_marker(path, channel("c1"));
    // The rights come back before the first ASSERT can end the test, so that the temporary folder
    // can be removed.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Permission denied");
    EXPECT_EQ(read_file(path), "model = \"m\"\n");
}

}  // namespace
