#include "shell/fixture_receipts.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "platform/base/json.hpp"
#include "support/temp_home.hpp"

using namespace quarn;

TEST(FixtureReceipts, AppendsLinesInThePlainQuarnFolderOfHome) {
    testkit::TempHome home;
    shell::append_fixture_receipt("receipts.jsonl", R"({"a":1})");
    shell::append_fixture_receipt("receipts.jsonl", R"({"a":2})");
    auto path = home.home() / "quarn" / "controlled-ui" / "receipts.jsonl";
    EXPECT_EQ(shell::fixture_receipt_path("receipts.jsonl"), path);
    EXPECT_EQ(testkit::read_file(path), "{\"a\":1}\n{\"a\":2}\n");
}

TEST(FixtureReceipts, ConcurrentWritersNeverMixLines) {
    testkit::TempHome home;
    constexpr int writers = 8;
    constexpr int lines_each = 300;
    std::vector<std::thread> threads;
    for (int writer = 0; writer < writers; ++writer) {
        threads.emplace_back([writer] {
            for (int i = 0; i < lines_each; ++i) {
                json::Record record = json::Record::object();
                record["writer"] = writer;
                record["i"] = i;
                // Lines of different lengths, up to a few pages long, so a torn or interleaved write would show.
                record["pad"] = std::string(static_cast<std::size_t>((writer * 997 + i * 31) % 9000), 'x');
                shell::append_fixture_receipt("busy.jsonl", json::dump(record));
            }
        });
    }
    for (auto& thread : threads) thread.join();

    auto lines = testkit::read_lines(home.home() / "quarn" / "controlled-ui" / "busy.jsonl");
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(writers * lines_each));
    std::vector<int> next(writers, 0);
    for (const std::string& line : lines) {
        auto parsed = json::parse_strict(line);
        ASSERT_TRUE(parsed) << parsed.error();
        int writer = (*parsed)["writer"].get<int>();
        // Each writer's own lines keep their order.
        EXPECT_EQ((*parsed)["i"].get<int>(), next[writer]++);
    }
}

TEST(FixtureReceipts, FailuresAreSilent) {
    testkit::TempHome home;
    // "quarn" is a file, so the folder cannot be made.
    testkit::write_file(home.home() / "quarn", "not a folder");
    shell::append_fixture_receipt("receipts.jsonl", "{}");
    EXPECT_EQ(testkit::read_file(home.home() / "quarn"), "not a folder");

    home.env().unset("HOME");
    EXPECT_EQ(shell::fixture_receipt_path("receipts.jsonl"), std::nullopt);
    shell::append_fixture_receipt("receipts.jsonl", "{}");  // no home: nothing happens
}

TEST(FixtureReceipts, AnEmptyOrRelativeHomeIsNoHome) {
    testkit::TempHome home;
    auto before = std::filesystem::current_path();
    std::filesystem::current_path(home.root());  // where a relative receipt path would land
    for (const char* value : {"", "home", "./home"}) {
        SCOPED_TRACE(value);
        home.env().set("HOME", value);
        EXPECT_EQ(shell::fixture_receipt_path("receipts.jsonl"), std::nullopt);
        shell::append_fixture_receipt("receipts.jsonl", "{}");
    }
    std::filesystem::current_path(before);
    EXPECT_FALSE(std::filesystem::exists(home.root() / "quarn"));
    EXPECT_FALSE(std::filesystem::exists(home.root() / "home" / "quarn"));
}
