/*
 * Checks the startup log that page events are written to: one JSON object per line in
 * quarn-webview-startup.jsonl under the Codex home. The tests call record_webview_boot_event
 * directly, or through its bound command in the last one, then read the file back. A TempHome is
 * made for every test, and for every case inside the loops, so line counts start from an empty log
 * unless the test seeds one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "history/boot_log/webview_boot_log.hpp"
#include "platform/base/json.hpp"
#include "shell/app_globals.hpp"
#include "support/temp_home.hpp"

namespace quarn::history {
namespace {

TEST(WebviewBootLog, RecordShapeAndKeyOrder) {
    testkit::TempHome home;
    record_webview_boot_event("dom-ready", std::nullopt);
    auto lines = testkit::read_lines(home.codex_home() / "quarn-webview-startup.jsonl");
    ASSERT_EQ(lines.size(), 1u);
    // An absent detail is still written, as null, and the keys come in alphabetical order. The
    // time is UTC to the second. Before any client version is set here, the version reads 0.7.1.
    EXPECT_THAT(
        lines[0],
        testing::MatchesRegex(
            R"(\{"detail":null,"platform":"macos","stage":"dom-ready","ts":"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z","version":"0\.7\.1"\})"));
    // The version is looked up when a record is written, so the second line carries the new value
    // while the first keeps the old one.
    shell::set_client_version("0.7.2035");
    record_webview_boot_event("ui-ready", "login");
    lines = testkit::read_lines(home.codex_home() / "quarn-webview-startup.jsonl");
    ASSERT_EQ(lines.size(), 2u);
    auto record = json::parse_strict(lines[1]);
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["version"], "0.7.2035");
    EXPECT_EQ((*record)["detail"], "login");
}

TEST(WebviewBootLog, StagesAndDetailsAreFiltered) {
    struct Case {
        std::string stage;
        std::optional<std::string> detail;
        std::optional<std::string> written_stage;  // none: nothing written
        // None here means the record is written with a null detail, not that the record is
        // missing.
        std::optional<std::string> written_detail;
    };
    // An unlisted stage such as react-committed drops the whole record, while an unaccepted detail
    // is only nulled. Both values are trimmed first: " TypeError " is kept as "TypeError", but
    // "TypeError: x is undefined" and lower-case "typeerror" become null, so message text never
    // reaches the log in these cases.
    for (const Case& c : {
             Case{"page-load-progress", {}, {}, {}},
             Case{"  root-committed \t", {}, "root-committed", {}},
             Case{"react-committed", {}, {}, {}},
             Case{"script-error", " TypeError ", "script-error", "TypeError"},
             Case{"script-error", "TypeError: x is undefined", "script-error", {}},
             Case{"script-error", "typeerror", "script-error", {}},
             Case{"ui-ready", "", "ui-ready", {}},
             Case{"window-build-failed", "webkitgtk", "window-build-failed", "webkitgtk"},
             Case{"unhandled-rejection", "undefined", "unhandled-rejection", "undefined"},
         }) {
        testkit::TempHome home;
        // The view points into the case's own string, which outlives the call.
        record_webview_boot_event(c.stage, c.detail ? std::optional<std::string_view>(*c.detail) : std::nullopt);
        auto lines = testkit::read_lines(home.codex_home() / "quarn-webview-startup.jsonl");
        if (!c.written_stage) {
            EXPECT_TRUE(lines.empty()) << c.stage;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << c.stage;
        auto record = json::parse_strict(lines[0]).value();
        EXPECT_EQ(record["stage"], *c.written_stage);
        if (c.written_detail)
            EXPECT_EQ(record["detail"], *c.written_detail) << c.stage;
        else
            EXPECT_TRUE(record["detail"].is_null()) << c.stage << " " << c.detail.value_or("");
    }
}

TEST(WebviewBootLog, StartsOverAt64KiB) {
    // The two sizes sit on either side of the limit: at 65535 bytes the record is appended, at
    // 65536 the old content is discarded first.
    for (std::size_t size : {65535u, 65536u}) {
        testkit::TempHome home;
        auto file = home.codex_home() / "quarn-webview-startup.jsonl";
        testkit::write_file(file, std::string(size, 'x'));
        record_webview_boot_event("dom-ready", std::nullopt);
        auto text = testkit::read_file(file);
        if (size == 65535u) {
            EXPECT_EQ(text.substr(0, size), std::string(size, 'x'));
            // The filler has no newline, so the new record starts directly after the last x.
            EXPECT_TRUE(text.substr(size).starts_with("{\"detail\""));
        } else {
            EXPECT_EQ(testkit::read_lines(file).size(), 1u);
            EXPECT_TRUE(text.starts_with("{\"detail\""));
        }
    }
}

TEST(WebviewBootLog, NoHomeMeansNothingWritten) {
    testkit::TempHome home;
    // Both variables have to go, since either could lead to a home directory. The fixture still
    // knows its own path, which lets the check below look where the log would have been.
    home.env().unset("CODEX_HOME");
    home.env().unset("HOME");
    record_webview_boot_event("dom-ready", std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(home.codex_home() / "quarn-webview-startup.jsonl"));
}

TEST(WebviewBootLog, CommandRecordsAndAnswersNull) {
    testkit::TempHome home;
    shell::CommandHandlers handlers;
    bind_boot_log_commands(handlers);
    // The command is given no host, so its handler must work without one.
    auto answer = shell::dispatch(
        handlers, "webview_boot_event",
        shell::CallBody::from_json(json::Record::parse(R"({"stage":"dom-ready","detail":null})")), nullptr);
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, "null");
    EXPECT_EQ(testkit::read_lines(home.codex_home() / "quarn-webview-startup.jsonl").size(), 1u);
}

}  // namespace
}  // namespace quarn::history
