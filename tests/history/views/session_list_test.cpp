// The session list on small session files: titles, counts, times and the walk's edges.
#include "history/sessions/session_list.hpp"

#include <gmock/gmock.h>

#include <fmt/format.h>

#include <fstream>
#include <random>

#include "history/sessions/conversation.hpp"
#include "history/sessions/rollout_files.hpp"
#include "history/views/session_files.hpp"
#include "platform/base/utf8.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::history;
using namespace quarn::testkit::lines;
namespace fs = std::filesystem;

namespace {

// Each test gets an empty home of its own. codex_sessions finds it without being given a path,
// while codex_sessions_in takes the folder and a cache.
class SessionList : public ::testing::Test {
protected:
    fs::path sessions() const { return m_home.codex_home() / "sessions"; }
    // Files go into a dated subfolder, so the walk has to descend to find them. The path is
    // returned for tests that later change the file's time or remove it.
    fs::path write(const std::string& name, const std::string& text) {
        fs::path path = sessions() / "2025/03/01" / name;
        testkit::write_file(path, text);
        return path;
    }
    void index(const std::string& text) { testkit::write_file(m_home.codex_home() / "session_index.jsonl", text); }

    testkit::TempHome m_home;
};

}  // namespace

TEST_F(SessionList, NoSessionsFolderAndNoIndexGiveNothing) {
    EXPECT_TRUE(codex_sessions().empty());
}

TEST_F(SessionList, TitleAndCountComeFromTheConversationNotFromCodexsHarnessTexts) {
    // Two messages count, the prompt and the answer; the harness texts, the developer message and
    // the event do not. The event still sets last_ts, since times are taken from every kind of
    // line, and the title is the prompt with its outer spaces trimmed.
    write("rollout-a.jsonl",
          meta("s1", "/work", "2025-03-01T10:00:00Z") + harness("<environment_context>…") +
              user("  first prompt  ", "2025-03-01T10:00:01Z") + answer("an answer") + harness("<turn_aborted>…") +
              record("response_item", {{"type", "message"}, {"role", "developer"}, {"content", "x"}}) +
              record("event_msg", {{"type", "task_complete"}}, "2025-03-01T10:00:09Z"));
    auto list = codex_sessions();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(json::dump(list[0].to_json()),
              R"({"id":"s1","thread_name":"first prompt","cwd":"/work","first_ts":"2025-03-01T10:00:00Z",)"
              R"("last_ts":"2025-03-01T10:00:09Z","message_count":2})");
}

TEST_F(SessionList, TitleCases) {
    // This character takes three bytes in UTF-8, so 48 characters are 144 bytes. A cut that
    // counted bytes would give a shorter title and fail the first case.
    const std::string sixty_cjk = [] {
        std::string out;
        for (int i = 0; i < 60; ++i) out += "会";
        return out;
    }();
    // The first real prompt decides the title even when it is blank; a later one does not stand in
    // for it. A message without kinds counts as the user's, one with an empty list is passed over.
    struct Case {
        const char* name;
        std::string body;
        std::string title;
    } cases[] = {
        {"cjk cut at 48 characters", user(sixty_cjk), sixty_cjk.substr(0, 48 * 3)},
        {"first prompt of spaces only, later one ignored", user("   ") + user("later"), "(无标题)"},
        {"no prompt at all", answer("a"), "(无标题)"},
        {"a message of an older Codex without kinds", user("old style", std::nullopt, std::nullopt), "old style"},
        {"empty kinds hold no user text", user("x", std::nullopt, json::Map::array()) + user("real"), "real"},
    };
    for (const auto& c : cases) {
        // Each case opens a home of its own, which takes the fixture's place for that pass, so the
        // list holds one session every time.
        testkit::TempHome home;
        testkit::write_file(home.codex_home() / "sessions/rollout-x.jsonl", meta("s") + c.body);
        auto list = codex_sessions();
        ASSERT_EQ(list.size(), 1u) << c.name;
        EXPECT_EQ(list[0].thread_name, c.title) << c.name;
    }
}

TEST_F(SessionList, TheIndexNamesThreadsEvenWithAnEmptyNameAndItsLastLineWins) {
    write("rollout-a.jsonl", meta("named") + user("prompt a"));
    write("rollout-b.jsonl", meta("blank") + user("prompt b"));
    write("rollout-c.jsonl", meta("other") + user("prompt c"));
    // The second line for the same id replaces the first, and an empty name still counts as a
    // name. A broken line is skipped without losing those after it, and a name that is a number is
    // ignored, so that session falls back to its prompt.
    index(R"({"id":"named","thread_name":"old"})"
          "\n"
          R"({"id":"named","thread_name":"new"})"
          "\r\n"
          R"({"id":"blank","thread_name":""})"
          "\n"
          "not json\n"
          R"({"id":"other","thread_name":7})"
          "\n");
    std::map<std::string, std::string> titles;
    for (const auto& meta : codex_sessions()) titles[meta.id] = meta.thread_name;
    EXPECT_EQ(titles["named"], "new");
    EXPECT_EQ(titles["blank"], "");
    EXPECT_EQ(titles["other"], "prompt c");
}

TEST_F(SessionList, AFileWithoutSessionIdIsListedUnderItsStemAndOneWithoutTimesSortsLast) {
    write("rollout-no-meta.jsonl", user("hi"));
    write("rollout-timed.jsonl", meta("timed") + user("hi", "2025-01-01T00:00:00Z"));
    // An empty id is treated like a missing one, so this file too is listed under its stem.
    write("rollout-empty-id.jsonl", record("session_meta", {{"id", ""}}) + user("hi"));
    // Only names starting with rollout- are listed here; the audit folder map has no such rule.
    write("notes.jsonl", meta("not-a-rollout"));
    // A single byte that is not UTF-8 drops the whole file, even though its header is intact.
    write("rollout-bad.jsonl", meta("bad") + "\xff\n");
    auto list = codex_sessions();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, "timed");
    EXPECT_EQ(list[0].first_ts, "2025-03-01T10:00:00Z");  // times in file order, not sorted
    EXPECT_EQ(list[0].last_ts, "2025-01-01T00:00:00Z");
    // Both rows have an empty last_ts, so their order is that of the folder walk, which the file
    // system decides; a set compares them without relying on it.
    std::set<std::string> rest = {list[1].id, list[2].id};
    EXPECT_EQ(rest, (std::set<std::string>{"rollout-no-meta", "rollout-empty-id"}));
    EXPECT_EQ(list[1].last_ts, "");
}

TEST_F(SessionList, CrlfLinesReadAsLfLines) {
    std::string lf = meta("s1") + user("hello", "2025-03-01T10:00:01Z") + answer("hi", "2025-03-01T10:00:02Z");
    std::string crlf;
    // Each line feed becomes a carriage return and a line feed, and everything else is copied. The
    // last time and both messages must still be found.
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    write("rollout-crlf.jsonl", crlf);
    auto list = codex_sessions();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].thread_name, "hello");
    EXPECT_EQ(list[0].last_ts, "2025-03-01T10:00:02Z");
    EXPECT_EQ(list[0].message_count, 2u);
}

TEST_F(SessionList, SixHundredSessionsGiveTheFiveHundredNewest) {
    // The time rises by one second with i, so s599 has 10:09:59. The hundred oldest, s000 to s099,
    // fall to the limit of 500.
    for (int i = 0; i < 600; ++i)
        write(fmt::format("rollout-{:03}.jsonl", i),
              meta(fmt::format("s{:03}", i), "/w", fmt::format("2025-03-01T10:{:02}:{:02}Z", i / 60, i % 60)));
    auto list = codex_sessions();
    ASSERT_EQ(list.size(), 500u);
    EXPECT_EQ(list.front().id, "s599");
    EXPECT_EQ(list.back().id, "s100");
    // The times share one format, so comparing them as text is comparing them as times.
    EXPECT_TRUE(
        std::is_sorted(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.last_ts > b.last_ts; }));
}

TEST_F(SessionList, EqualTimesKeepTheWalksOrderHoweverManyFilesAreReadAtOnce) {
    for (int i = 0; i < 300; ++i)
        write(fmt::format("rollout-{:03}.jsonl", i), meta(fmt::format("s{:03}", i), "/w", "2025-03-01T10:00:00Z"));
    std::vector<fs::path> walked;
    // The folder's own order is not fixed, so the test asks the same walk for it and does not
    // assume order by name.
    collect_rollouts(sessions(), walked);
    auto list = codex_sessions();
    ASSERT_EQ(list.size(), 300u);
    for (std::size_t i = 0; i < list.size(); ++i)
        ASSERT_EQ(list[i].id, "s" + walked[i].stem().string().substr(std::string_view("rollout-").size())) << i;
}

// The cache outlives both calls, and each file changes in its own way between them: one grows, one
// disappears, one is rewritten at the same length.
TEST_F(SessionList, AListReadAgainSeesWhatChangedSinceTheLastOne) {
    SessionListCache cache;
    auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::path grown = write("rollout-grown.jsonl", meta("grown") + user("one"));
    fs::path gone = write("rollout-gone.jsonl", meta("gone"));
    fs::path same_size = write("rollout-same.jsonl", meta("same") + user("aaaa"));
    // These two get a time well in the past. The third keeps its fresh one, which matters for the
    // rewrite below.
    for (const auto& path : {grown, gone}) fs::last_write_time(path, an_hour_ago);
    // Rows are keyed by id with title and count, the two values that show whether a file was read
    // again.
    auto listed = [&] {
        std::map<std::string, std::pair<std::string, std::uint64_t>> out;
        for (const auto& row : codex_sessions_in(m_home.codex_home(), cache))
            out[row.id] = {row.thread_name, row.message_count};
        return out;
    };
    // This first call also fills the cache, so it has to come before the files change.
    ASSERT_EQ(listed().size(), 3u);

    testkit::write_file(grown, meta("grown") + user("one") + answer("two"));
    fs::last_write_time(grown, an_hour_ago);  // only the size tells
    fs::remove(gone);
    // Rewritten within the file system's clock tick: same size, maybe the same time.
    testkit::write_file(same_size, meta("same") + user("bbbb"));
    auto again = listed();
    // The removed file's row must go too, although the cache had seen it.
    EXPECT_EQ(again.size(), 2u);
    EXPECT_EQ(again["grown"].second, 2u);
    EXPECT_EQ(again["same"].first, "bbbb");
}

namespace {

std::string crlf(std::string text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// The whole-read list every row is checked against: each file read whole, sorted stably, cut.
std::vector<SessionMeta> read_whole_and_sorted(const fs::path& sessions) {
    std::vector<fs::path> walked;
    collect_rollouts(sessions, walked);
    std::vector<SessionMeta> out;
    // The files are taken in the walk's order, and the stable sort below keeps that order for
    // equal times, which is the order the real list promises for ties.
    for (const auto& path : walked) {
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Files that are not valid UTF-8 give no row, so they are dropped before the cut and take
        // up none of its places.
        if (!utf8::is_valid(text)) continue;
        ConversationSummary read = summarize_conversation(text);
        // The title is left empty because a conversation summary is not asked for one here;
        // listing_fields leaves it out for the same reason.
        out.push_back({read.session_id, {}, read.cwd, read.first_ts, read.last_ts, read.message_count});
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.last_ts > b.last_ts; });
    if (out.size() > session_list_limit) out.resize(session_list_limit);
    return out;
}

// One line of text for each row, so a mismatch shows as readable text. A missing folder prints as
// a dash.
std::string listing_fields(const std::vector<SessionMeta>& list) {
    std::string out;
    for (const auto& row : list)
        out += fmt::format("{} {} {} {} {}\n", row.id, row.cwd.value_or("-"), row.first_ts, row.last_ts,
                           row.message_count);
    return out;
}

}  // namespace

TEST_F(SessionList, RowsSentAheadLeadTheListThatEqualsReadingEveryFileWhole) {
    // Files ranked from their end: long ones, last lines longer than one look at the end, ends without a time
    // stamp or that do not parse, carriage returns, ties, and files that lead the ranking but give no row.
    std::mt19937 random(55);
    auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
    const std::string filler(3000, 'f');
    // 720 files in nine shapes make 80 of each. Two shapes are not valid UTF-8 and give no row, so
    // 560 remain, still more than the list holds, and the cut is tested as well.
    for (int i = 0; i < 720; ++i) {
        std::string id = fmt::format("s{:03}", i);
        // Only 40 different times are spread over hundreds of files, so ties are certain.
        std::string stamp = fmt::format("2025-03-01T10:{:02}:00Z", pick(40));
        std::string text = meta(id, "/w" + std::to_string(i % 3), "2025-03-01T09:00:00Z") + user("prompt " + id);
        // Up to seven answers of 3000 characters vary the length of the files, so the end of some
        // lies far from their start.
        for (int n = pick(8); n > 0; --n) text += answer(filler, "2025-03-01T09:30:00Z");
        switch (i % 9) {
            case 0:
                // The last line alone has 20000 to 39999 letters, so its timestamp lies far ahead
                // of the end of the file.
                text += answer(std::string(20000 + pick(20000), 'L'), stamp);
                break;
            case 1:
                // The last line is never closed and does not parse. Taking its 2099 time anyway
                // would push the file to the top.
                text += answer("a", stamp) + "{\"timestamp\":\"2099-01-01T00:00:00Z\"";
                break;
            case 2:
                // The last line has no timestamp and the one before it an empty one, so the time
                // that counts stands three lines from the end.
                text += answer("a", stamp) + record("event_msg", {{"type", "x"}}, "") + answer("b");
                break;
            case 3:
                text = crlf(text + answer("a", stamp));
                break;
            case 4:
                // No line at the end has a time. It has to come from further up: 09:30 from an
                // added answer or, where none was added, 09:00 from the header.
                text += answer("a", std::nullopt);
                break;
            case 5:
                // The bad byte sits near the start, behind more than 9000 characters of good
                // lines. Judged by its end the file leads the ranking, and only reading it whole
                // shows that it gives no row.
                text = meta(id) + filler + "\xff\n" + answer(filler) + answer(filler) + answer(filler) +
                       answer("a", "2099-12-31T00:00:01Z");
                break;
            case 6:
                // Here the bad byte is at the very end: \xc3 opens a two-byte character, and a
                // newline cannot complete it.
                text += answer("a", "2099-12-31T00:00:02Z") + "\xc3\n";
                break;
            default:
                text += answer("a", stamp);
                break;
        }
        // A random number leads the name, so the order of names has nothing to do with the order
        // of writing; the id after it keeps names unique.
        write(fmt::format("rollout-{:03}-{}.jsonl", pick(1000), id), text);
    }
    std::vector<SessionMeta> expected = read_whole_and_sorted(sessions());
    // The expected list has to be full, or the cut at the limit would go untested.
    ASSERT_EQ(expected.size(), session_list_limit);

    SessionListCache cache;
    std::vector<std::vector<SessionMeta>> sent;
    // The callback gets the leading rows while the call is still running. They are copied, since
    // they are compared only after it returns.
    auto list = codex_sessions_in(m_home.codex_home(), cache, [&](const auto& rows) { sent.push_back(rows); });
    EXPECT_EQ(listing_fields(list), listing_fields(expected));
    // They are sent once, and each must equal its row in the final list in every field, the title
    // included. A file that only seemed to lead must not be among them.
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), first_rows);
    for (std::size_t i = 0; i < first_rows; ++i)
        EXPECT_EQ(json::dump(sent[0][i].to_json()), json::dump(list[i].to_json())) << i;
    // Again from what was kept, ranks and whole reads alike.
    EXPECT_EQ(listing_fields(codex_sessions_in(m_home.codex_home(), cache)), listing_fields(expected));
}

TEST_F(SessionList, ACycleOfLinksIsWalkedOnce) {
    write("rollout-a.jsonl", meta("s1") + user("hi"));
    // The link inside the day folder leads back to the year folder, so the one file can be reached
    // by endlessly many paths and must still be listed once.
    fs::create_directory_symlink(sessions() / "2025", sessions() / "2025/03/01/loop");
    auto list = codex_sessions();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, "s1");
}

// A text that is no string is skipped, not converted: the number 1 adds nothing before "b".
// Content that is neither a list nor a string gives an empty text, the same as no content at all.
TEST(JoinMsgText, ContentShapes) {
    struct Case {
        const char* name;
        json::Map message;
        std::string text;
    } cases[] = {
        {"three parts joined with nothing between",
         {{"content", json::Map::array({{{"text", "a"}}, {{"text", "b"}}, {{"text", "c"}}})}},
         "abc"},
        {"parts without text skipped",
         {{"content", json::Map::array({{{"text", 1}}, {{"image", "x"}}, {{"text", "b"}}})}},
         "b"},
        {"a plain string", {{"content", "plain"}}, "plain"},
        {"a number", {{"content", 5}}, ""},
        {"no content", json::Map::object(), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(join_msg_text(c.message), c.text) << c.name;
}
