/*
 * Checks how New builds a record and how ToTOML turns one into the text of automation.toml, all in
 * memory. New tests its required texts, fills in the folder list and computes the first run from
 * the clock passed in. The string helpers are tested on their own first, then through whole files
 * compared byte by byte. A last test reads the output back with toml++, so the escaping is also
 * judged by an independent parser.
 */
#include "automation/record.hpp"

#include <gtest/gtest.h>

#include <toml++/toml.h>

#include "automation/store_kit.hpp"
#include "automation/zone_kit.hpp"

using namespace quarn::automation;
using namespace quarn::automation::testing;

namespace {

// toml++ reports bad input by throwing; this turns it into an empty result, so the test can print
// the reason together with the text. error must not be null.
std::optional<toml::table> parse_toml(const std::string& text, std::string* error) {
    try {
        return toml::parse(text);
    } catch (const toml::parse_error& e) {
        *error = std::string(e.description());
        return std::nullopt;
    }
}

// Thirty seconds before nine, with a fraction finer than a millisecond to show how the timestamps
// are cut.
ZonedTime friday_morning() {
    return {utc("2024-05-10T08:59:30.123456Z"), TimeZone::utc()};
}

}  // namespace

TEST(New, BuildsAnActiveRecordWithItsFirstRun) {
    // The name is a single blank and is accepted: the required check looks for empty texts, not
    // for blank ones.
    auto a = New("x", " ", "p", "FREQ=DAILY;BYHOUR=9", "", "", "", "/p", {}, friday_morning());
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(a->ID, "x");
    EXPECT_EQ(a->Name, " ");
    EXPECT_EQ(a->Status, "ACTIVE");
    EXPECT_EQ(a->RRule, "FREQ=DAILY;BYHOUR=9");
    // New keeps an empty target type. The default "project" is filled in by Create, not here.
    EXPECT_EQ(a->TargetType, "");
    EXPECT_EQ(a->ProjectID, "/p");
    // With no folders given, the project becomes the only one.
    EXPECT_EQ(a->Cwds, std::vector<std::string>{"/p"});
    EXPECT_EQ(utc_text(a->NextRunAtMs), "2024-05-10T09:00:00Z");
    // The fraction .123456 is cut to 123 milliseconds.
    EXPECT_EQ(a->CreatedAtMs, utc("2024-05-10T08:59:30Z").seconds * 1000 + 123);
    EXPECT_EQ(a->UpdatedAtMs, a->CreatedAtMs);
}

TEST(New, WorkingFoldersAndRefusals) {
    // Given folders are kept as they are, and the project is not added to them.
    auto both = New("x", "n", "p", "FREQ=MINUTELY", "m", "low", "project", "/p", {"/a", "/b"}, friday_morning());
    ASSERT_TRUE(both);
    EXPECT_EQ(both->Cwds, (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(both->ProjectID, "/p");
    // New itself accepts a record with neither project nor folder; requiring one for project
    // targets is left to Create.
    auto none = New("x", "n", "p", "FREQ=MINUTELY", "", "", "", "", {}, friday_morning());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->Cwds.empty());

    struct Case {
        const char *id, *name, *prompt, *rule, *error;
    };
    // The row with both an empty name and a bad rule shows that the required texts are checked
    // before the rule is parsed. FREQ=WEEKLY parses, but without BYDAY no day matches, so the
    // search gives up after a year.
    const Case cases[] = {
        {"", "n", "p", "FREQ=DAILY", "id/name/prompt/rrule are required"},
        {"x", "", "p", "FREQ=DAILY", "id/name/prompt/rrule are required"},
        {"x", "n", "", "FREQ=DAILY", "id/name/prompt/rrule are required"},
        {"x", "n", "p", "", "id/name/prompt/rrule are required"},
        {"x", "", "p", "FREQ=NEVER;X=1", "id/name/prompt/rrule are required"},
        {"x", "n", "p", "FREQ=DAILY;BYHOUR=24", "compute next_run_at: BYHOUR out of range: 24"},
        {"x", "n", "p", "FREQ=WEEKLY", R"(compute next_run_at: no WEEKLY occurrence within 1 year for "FREQ=WEEKLY")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        auto a = New(c.id, c.name, c.prompt, c.rule, "", "", "", "", {}, friday_morning());
        ASSERT_FALSE(a);
        EXPECT_EQ(a.error(), c.error);
    }
}

TEST(TomlBasicString, EscapesAsCodexReadsThem) {
    struct Case {
        const char* name;
        std::string in, out;
    };
    // Tab, line feed, carriage return, quote and backslash get short escapes; backspace and form
    // feed take the four-digit form like the other controls. The control string is given its
    // length because it starts with a NUL. The truncated sequence is split before the A, since A
    // is a hex digit and would be read as part of the \x82 escape.
    const Case cases[] = {
        {"empty", "", R"("")"},
        {"tab, line feed, quote, backslash", "a\tb\nc\"d\\e\r", R"("a\tb\nc\"d\\e\r")"},
        {"other controls in upper-case hex", std::string("\0\b\f\x1b\x1f\x7f", 6),
         R"("\u0000\u0008\u000C\u001B\u001F\u007F")"},
        {"C1 controls pass", "\xC2\x80\xC2\x9F", "\"\xC2\x80\xC2\x9F\""},
        {"Chinese and emoji pass", "每日 😀", "\"每日 😀\""},
        {"bad byte becomes U+FFFD", "a\xff", "\"a\xEF\xBF\xBD\""},
        {"truncated sequence: one U+FFFD per byte",
         "\xE2\x82"
         "A",
         "\"\xEF\xBF\xBD\xEF\xBF\xBD"
         "A\""},
        {"percent signs are text", "%s %d %", R"("%s %d %")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tomlBasicString(c.in), c.out);
    }
    EXPECT_EQ(tomlStringArray({}), "[]");
    EXPECT_EQ(tomlStringArray({"a"}), R"(["a"])");
    // Items are joined with a comma and a blank, unlike the cwds JSON in the database, which has
    // no blank.
    EXPECT_EQ(tomlStringArray({"/a", "/b"}), R"(["/a", "/b"])");
}

TEST(ToTOML, TheFileLineByLine) {
    // The line feed in the prompt is written as an escape, which keeps each key on one line. There
    // is no model line here, and the next run is not part of the file at all.
    EXPECT_EQ(sample().ToTOML(),
              "version = 1\n"
              "id = \"quarn-4e1b9d07a2c6f385\"\n"
              "kind = \"cron\"\n"
              "name = \"Daily standup notes\"\n"
              "prompt = \"Summarise the commits\\nand list open items\"\n"
              "status = \"ACTIVE\"\n"
              "rrule = \"FREQ=DAILY;BYHOUR=9;BYMINUTE=0\"\n"
              "reasoning_effort = \"high\"\n"
              "execution_environment = \"local\"\n"
              "target = { type = \"project\", project_id = \"/Users/dev/projects/shop\" }\n"
              "cwds = [\"/Users/dev/projects/shop\"]\n"
              "created_at = 1772414130250\n"
              "updated_at = 1772414130250\n");

    // The other side of each choice: an empty effort drops its line and an empty project leaves
    // the target table with its type alone, whereas an empty status and an empty folder list are
    // still written. Zero and negative times are printed as they are.
    Automation a = sample();
    a.Model = "gpt-5";
    a.ReasoningEffort = "";
    a.ProjectID = "";
    a.Cwds = {};
    a.Status = "";
    a.CreatedAtMs = 0;
    a.UpdatedAtMs = -42;
    EXPECT_EQ(a.ToTOML(),
              "version = 1\n"
              "id = \"quarn-4e1b9d07a2c6f385\"\n"
              "kind = \"cron\"\n"
              "name = \"Daily standup notes\"\n"
              "prompt = \"Summarise the commits\\nand list open items\"\n"
              "status = \"\"\n"
              "rrule = \"FREQ=DAILY;BYHOUR=9;BYMINUTE=0\"\n"
              "model = \"gpt-5\"\n"
              "execution_environment = \"local\"\n"
              "target = { type = \"project\" }\n"
              "cwds = []\n"
              "created_at = 0\n"
              "updated_at = -42\n");

    a = sample();
    // The project id of the sample is still set, but without a target type the whole target line
    // is left out, and the project id with it.
    a.Model = a.ReasoningEffort = a.TargetType = "";
    a.Cwds = {"/a", "/b"};
    std::string text = a.ToTOML();
    EXPECT_NE(
        text.find(
            "rrule = \"FREQ=DAILY;BYHOUR=9;BYMINUTE=0\"\nexecution_environment = \"local\"\ncwds = [\"/a\", \"/b\"]\n"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("project_id"), std::string::npos);
}

TEST(ToTOML, ReadsBackWithATomlParser) {
    Automation a = sample();
    // Mixes everything the escaping has to handle. Only the last byte, which is not UTF-8, may
    // differ after the round trip; it comes back as U+FFFD.
    a.Name = "tab\there \"quoted\" back\\slash %s \x01\x7f é 每日 😀 bad\xff";
    a.Prompt = "line one\r\nline two\b\f";
    a.Cwds = {"/a b", "/c\"d", ""};
    a.Model = "m\\";
    std::string error;
    auto table = parse_toml(a.ToTOML(), &error);
    ASSERT_TRUE(table) << error << "\n" << a.ToTOML();
    EXPECT_EQ((*table)["version"].value<int64_t>(), 1);
    EXPECT_EQ((*table)["name"].value<std::string>(),
              "tab\there \"quoted\" back\\slash %s \x01\x7f é 每日 😀 bad\xEF\xBF\xBD");
    EXPECT_EQ((*table)["prompt"].value<std::string>(), a.Prompt);
    EXPECT_EQ((*table)["model"].value<std::string>(), "m\\");
    EXPECT_EQ((*table)["target"]["type"].value<std::string>(), "project");
    EXPECT_EQ((*table)["target"]["project_id"].value<std::string>(), a.ProjectID);
    auto* cwds = (*table)["cwds"].as_array();
    // as_array gives null when the value is not an array, so this must stop the test before the
    // pointer is used.
    ASSERT_TRUE(cwds);
    // The empty folder text counts as an item and is not dropped.
    ASSERT_EQ(cwds->size(), 3u);
    EXPECT_EQ((*cwds)[1].value<std::string>(), "/c\"d");
    EXPECT_EQ((*table)["created_at"].value<int64_t>(), a.CreatedAtMs);
}
