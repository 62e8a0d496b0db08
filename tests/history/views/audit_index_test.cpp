// The audit list of Codex's session index with each session's working folder.
#include "history/activity/audit_index.hpp"

#include <gmock/gmock.h>

#include <fmt/format.h>

#include "history/views/session_files.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::history;
using namespace quarn::testkit::lines;
namespace fs = std::filesystem;

namespace {

// Every test starts with its own TempHome. The helpers write under its codex_home, which is where
// audit_log and audit_cwd_map look without being given a path.
class AuditIndex : public ::testing::Test {
protected:
    fs::path sessions() const { return m_home.codex_home() / "sessions"; }
    void index(const std::string& text) { testkit::write_file(m_home.codex_home() / "session_index.jsonl", text); }
    // The whole list is compared as one JSON text, so the order of entries, the order of fields
    // and a null cwd are checked together. No entries give "[]".
    std::string listed() {
        json::Record out = json::Record::array();
        for (const auto& entry : audit_log()) out.push_back(entry.to_json());
        return json::dump(out);
    }
    testkit::TempHome m_home;
};

}  // namespace

TEST_F(AuditIndex, TheFolderMapReadsTheFirstLineOfEveryJsonlFile) {
    std::string long_header = meta("long", "/far/" + std::string(30000, 'd'));  // longer than any buffer
    testkit::write_file(sessions() / "2025/rollout-a.jsonl", meta("a", "/one") + user("x"));
    testkit::write_file(sessions() / "2025/notes.jsonl", meta("b", "/two"));
    // A header counts only on the first line, so c stays out of the map. Of the files after it, d
    // drops out by its extension and e by the stray byte before its header. The name itself does
    // not matter, as b and long show.
    testkit::write_file(sessions() / "2025/rollout-c.jsonl", user("no header first") + meta("c", "/three"));
    testkit::write_file(sessions() / "2025/rollout-d.json", meta("d", "/four"));
    testkit::write_file(sessions() / "2025/rollout-e.jsonl", "\xff" + meta("e", "/five"));
    testkit::write_file(sessions() / "long.jsonl", long_header);
    // The link leads back to a folder above it, so a walk that kept following it would never end.
    fs::create_directory_symlink(sessions(), sessions() / "2025/loop");
    CwdMap map = audit_cwd_map();
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map["a"], "/one");
    EXPECT_EQ(map["b"], "/two");
    // The path is "/far/" with 5 characters and 30000 more, so nothing of the long line was cut
    // off.
    EXPECT_EQ(map["long"].size(), 30005u);
}

TEST_F(AuditIndex, EntriesNewestFirstWithTheirFoldersAndTheIndexsOwnGaps) {
    testkit::write_file(sessions() / "rollout-a.jsonl", meta("a", "/one"));
    index(R"({"id":"a","thread_name":"first","updated_at":"2025-01-01T00:00:01Z"})"
          "\n"
          R"({"id":"a","thread_name":"","updated_at":"2025-01-01T00:00:03Z"})"
          "\r\n"
          R"({"id":"b","updated_at":"2025-01-01T00:00:02Z"})"
          "\n"
          R"({"id":"a","thread_name":"no time"})"
          "\n"
          R"({"thread_name":"no id","updated_at":"2025-01-01T00:00:09Z"})"
          "\n"
          "{broken\n"
          R"({"id":"c","thread_name":7,"updated_at":"2025-01-01T00:00:02Z"})"
          "\n");
    // Lines are not merged by id, so a appears three times. b and c share a time and keep their
    // order in the index, and a line without a time sorts last. A missing or numeric name becomes
    // the placeholder title while an empty one stays empty; the line without id and the broken one
    // are dropped.
    EXPECT_EQ(listed(), R"([{"id":"a","thread_name":"","updated_at":"2025-01-01T00:00:03Z","cwd":"/one"},)"
                        R"x({"id":"b","thread_name":"(无标题)","updated_at":"2025-01-01T00:00:02Z","cwd":null},)x"
                        R"x({"id":"c","thread_name":"(无标题)","updated_at":"2025-01-01T00:00:02Z","cwd":null},)x"
                        R"({"id":"a","thread_name":"first","updated_at":"2025-01-01T00:00:01Z","cwd":"/one"},)"
                        R"({"id":"a","thread_name":"no time","updated_at":"","cwd":"/one"}])");
}

TEST_F(AuditIndex, TwoHundredAndOneLinesGiveTheTwoHundredNewest) {
    std::string text;
    // The time grows with i: 200 becomes 00:03:20. The one entry over the limit is therefore s0,
    // the oldest, although it stands first in the file.
    for (int i = 0; i < 201; ++i)
        text += fmt::format(R"({{"id":"s{}","thread_name":"t","updated_at":"2025-01-01T00:{:02}:{:02}Z"}})", i, i / 60,
                            i % 60) +
                "\n";
    index(text);
    auto entries = audit_log();
    ASSERT_EQ(entries.size(), 200u);
    EXPECT_EQ(entries.front().id, "s200");
    EXPECT_EQ(entries.back().id, "s1");
}

TEST_F(AuditIndex, AMissingOrBlankIndexGivesNothing) {
    // A session file alone makes no entry; it only supplies the folder for an id that the index
    // names.
    testkit::write_file(sessions() / "rollout-a.jsonl", meta("a", "/one"));
    EXPECT_EQ(listed(), "[]");
    index("\n  \n\t\r\n");
    EXPECT_EQ(listed(), "[]");
}
