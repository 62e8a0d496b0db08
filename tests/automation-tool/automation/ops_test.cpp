/*
 * Runs Create, Update and genID against a Store and checks that three views of one automation
 * agree: the returned record, the record Get reads back, and the automation.toml in its folder.
 * The clock is an argument of Create and Update, so at() fixes each expected next run to the
 * second. daily() supplies a small input which each test changes just where its case needs it. The
 * refusal tests also check that a rejected call leaves the store as it was. One test updates the
 * same id from many threads to show that no given field is lost.
 */
#include "automation/ops.hpp"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "automation/list.hpp"
#include "automation/store_kit.hpp"
#include "automation/zone_kit.hpp"

using namespace quarn::automation;
using namespace quarn::automation::testing;
namespace fs = std::filesystem;
using quarn::testkit::read_file;

namespace {

// "quarn-" and 16 lower-case hex digits.
bool generated_id(const std::string& id) {
    // 22 is the 6 bytes of the prefix plus 16 digits. The search starts at index 6 because the
    // prefix itself holds characters that are not hex digits.
    return id.size() == 22 && id.starts_with("quarn-") &&
           id.find_first_not_of("0123456789abcdef", 6) == std::string::npos;
}

// The zone is UTC, so BYHOUR=9 means 09:00Z and the expected texts do not depend on the machine's
// own zone.
ZonedTime at(const char* text) {
    return {utc(text), TimeZone::utc()};
}

// Has neither a project nor a folder, so Create refuses it under the default target. Tests that
// need a stored record set ProjectID, Cwds or another TargetType first.
Input daily(std::string id = "") {
    return Input{.ID = std::move(id), .Name = "n", .Prompt = "p", .RRule = "FREQ=DAILY;BYHOUR=9"};
}

}  // namespace

TEST(GenID, RandomHexAfterThePrefix) {
    std::string a = genID(), b = genID();
    EXPECT_NE(a, b);
    for (const auto& id : {a, b}) EXPECT_TRUE(generated_id(id)) << id;
}

TEST(Create, DefaultsAndProject) {
    // target, project and cwds go into the input; the want_ fields are what the record must hold
    // after the defaults are applied.
    struct Case {
        const char* name;
        std::string target, project;
        std::vector<std::string> cwds;
        std::string want_target, want_project;
        std::vector<std::string> want_cwds;
    };
    // An empty target becomes "project", and only that target derives a project or folder. The
    // comparison is case-sensitive: "Project" counts as another type, so it is accepted with an
    // empty project, which "project" would not be.
    const Case cases[] = {
        {"first folder becomes the project", "", "", {"/a", "/b"}, "project", "/a", {"/a", "/b"}},
        {"project becomes the folder", "", "/p", {}, "project", "/p", {"/p"}},
        {"both given stay apart", "project", "/p", {"/a"}, "project", "/p", {"/a"}},
        {"another target type derives nothing", "Project", "", {}, "Project", "", {}},
        {"other type keeps its folders", "chat", "", {"/a"}, "chat", "", {"/a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        Input in = daily();
        in.TargetType = c.target;
        in.ProjectID = c.project;
        in.Cwds = c.cwds;
        auto a = Create(s.codex, in, at("2024-05-10T08:00:00Z"));
        ASSERT_TRUE(a) << a.error();
        EXPECT_TRUE(generated_id(a->ID)) << a->ID;
        EXPECT_EQ(a->TargetType, c.want_target);
        EXPECT_EQ(a->ProjectID, c.want_project);
        EXPECT_EQ(a->Cwds, c.want_cwds);
        // At 08:00Z the hour 9 is still ahead, so the first run falls on the same day. Without
        // BYMINUTE the minute is 0.
        EXPECT_EQ(utc_text(a->NextRunAtMs), "2024-05-10T09:00:00Z");
        EXPECT_EQ(in.TargetType, c.target) << "the caller's input is not changed";
        auto stored = Get(s.codex, a->ID);
        // Two checks in one: stored says that the read worked, *stored that a record with this id
        // was found.
        ASSERT_TRUE(stored && *stored);
        EXPECT_EQ((*stored)->ProjectID, c.want_project);
        EXPECT_EQ((*stored)->Cwds, c.want_cwds);
        EXPECT_EQ(read_file(s.dir(a->ID) + "/automation.toml"), a->ToTOML());
    }
}

TEST(Create, Refusals) {
    Store s;
    const std::string project_error =
        "create: project automation 必须指定 --project-id（或至少一个 --cwd 用于推导）。缺省会写入 project_id=NULL "
        "的任务，Codex 重启后 Scheduled "
        "不显示且永不触发。请传当前项目的绝对路径；若当前会话没有项目，请先让用户选择一个项目再创建";
    // The size counts bytes, not characters: each Chinese character takes three bytes in UTF-8.
    EXPECT_EQ(project_error.size(), 300u);
    EXPECT_EQ(project_required_error, project_error);

    // An empty error means that the loop checks the refusal alone; exact texts for some of these
    // inputs follow after the loop.
    struct Case {
        const char* name;
        Input in;
        std::string error;
    };
    Input no_target = daily();
    Input project = daily();
    project.TargetType = "project";
    Input empty_first = daily();
    // The first folder is taken as it stands. An empty one is not skipped in favour of "/b", so no
    // project can be derived.
    empty_first.Cwds = {"", "/b"};
    Input no_name = daily();
    no_name.Name = "";
    Input bad_rule = daily();
    bad_rule.RRule = "FREQ=DAILY;INTERVAL=2";
    Input dots = daily("..");
    Input slash = daily("a/b");
    // 256 bytes is one more than the 255 that common file systems allow for a name, and the id has
    // to serve as a folder name.
    Input overlong = daily(std::string(256, 'a'));
    Input raw_bytes = daily("a\xff");
    const Case cases[] = {
        {"no target, no project, no folder", no_target, project_error},
        {"project target, no project, no folder", project, project_error},
        {"empty first folder", empty_first, project_error},
        {"missing name", no_name, ""},
        {"rule refused", bad_rule, ""},
        {"id ..", dots, ""},
        {"id with slash", slash, ""},
        {"id longer than a folder name", overlong, ""},
        {"id not UTF-8", raw_bytes, ""},
    };
    // Taken by copy because the next step may change the input, while the table is const.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        // Gives these inputs a project, so that the refusal comes from the fault the case names
        // and not from the missing project.
        if (c.error.empty() && c.in.ProjectID.empty()) c.in.ProjectID = "/p";
        auto a = Create(s.codex, c.in, at("2024-05-10T08:00:00Z"));
        ASSERT_FALSE(a);
        if (!c.error.empty()) {
            EXPECT_EQ(a.error(), c.error);
        }
    }
    Input missing = daily();
    missing.ProjectID = "/p";
    missing.Name = "";
    EXPECT_EQ(Create(s.codex, missing, at("2024-05-10T08:00:00Z")).error(), "id/name/prompt/rrule are required");
    missing = daily();
    missing.ProjectID = "/p";
    missing.RRule = "FREQ=DAILY;INTERVAL=2";
    EXPECT_EQ(Create(s.codex, missing, at("2024-05-10T08:00:00Z")).error(),
              "compute next_run_at: DAILY with INTERVAL>1 needs an anchor (DTSTART); not supported in this slice");
    // dots still has no project, since the loop changed copies. Getting the id error instead of
    // the project error shows that the id is checked first.
    EXPECT_THAT(Create(s.codex, dots, at("2024-05-10T08:00:00Z")).error(),
                ::testing::HasSubstr("invalid automation id"));
    // Covers all the calls above: every refusal comes before the database or the automations
    // folder is created.
    EXPECT_FALSE(fs::exists(s.db)) << "nothing was stored";
    EXPECT_FALSE(fs::exists(s.codex + "/automations"));
}

TEST(Create, CallersIdOverwrites) {
    Store s;
    Input in = daily("x");
    in.ProjectID = "/p";
    auto first = Create(s.codex, in, at("2024-05-10T08:00:00Z"));
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->ID, "x");
    in.Name = "second";
    // The same id a day later takes the update path of the upsert, so there is still one row, with
    // the new name and the first creation time.
    auto second = Create(s.codex, in, at("2024-05-11T08:00:00Z"));
    ASSERT_TRUE(second);
    auto stored = Get(s.codex, "x").value();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Name, "second");
    EXPECT_EQ(stored->CreatedAtMs, first->CreatedAtMs) << "the upsert keeps created_at";
    EXPECT_EQ(List(s.codex).value().size(), 1u);
}

TEST(Update, ChangesGivenFieldsOnly) {
    Store s;
    Input in = daily("x");
    in.ProjectID = "/p";
    in.Model = "m";
    ASSERT_TRUE(Create(s.codex, in, at("2024-05-10T08:00:00Z")));

    struct Case {
        const char* name;
        Input change;
        const char* now;
        std::string want_rule, want_next, want_model, want_name;
        std::vector<std::string> want_cwds;
    };
    // The rows run in order on one record and build on each other; the last keeps the rule and
    // next run that the third stored. Rules are compared as text. The same text keeps
    // 2024-05-10T09:00Z although now is in June, while one added blank forces a new computation:
    // at 12:00 on 1 June nine o'clock has passed, so the next run is 2 June.
    const Case cases[] = {
        {"same rule keeps the next run",
         Input{.RRule = "FREQ=DAILY;BYHOUR=9"},
         "2024-06-01T12:00:00Z",
         "FREQ=DAILY;BYHOUR=9",
         "2024-05-10T09:00:00Z",
         "m",
         "n",
         {"/p"}},
        {"empty fields keep what is stored",
         Input{.Name = "", .Cwds = {}},
         "2024-06-01T12:00:00Z",
         "FREQ=DAILY;BYHOUR=9",
         "2024-05-10T09:00:00Z",
         "m",
         "n",
         {"/p"}},
        {"a blank after the semicolon is a new rule",
         Input{.RRule = "FREQ=DAILY; BYHOUR=9"},
         "2024-06-01T12:00:00Z",
         "FREQ=DAILY; BYHOUR=9",
         "2024-06-02T09:00:00Z",
         "m",
         "n",
         {"/p"}},
        {"fields and folders replaced",
         Input{.Name = "renamed", .Model = "m2", .Cwds = {"/c", "/d"}},
         "2024-06-03T12:00:00Z",
         "FREQ=DAILY; BYHOUR=9",
         "2024-06-02T09:00:00Z",
         "m2",
         "renamed",
         {"/c", "/d"}},
    };
    std::int64_t created = Get(s.codex, "x").value()->CreatedAtMs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Input change = c.change;
        // The id argument picks the record. The id inside the change must neither rename it nor
        // create a second folder, which is checked after the loop.
        change.ID = "ignored";
        auto a = Update(s.codex, "x", change, at(c.now));
        ASSERT_TRUE(a) << a.error();
        auto stored = Get(s.codex, "x").value();
        ASSERT_TRUE(stored);
        for (const Automation* r : {&*a, &*stored}) {
            EXPECT_EQ(r->ID, "x");
            EXPECT_EQ(r->Status, "ACTIVE");
            EXPECT_EQ(r->RRule, c.want_rule);
            EXPECT_EQ(utc_text(r->NextRunAtMs), c.want_next);
            EXPECT_EQ(r->Model, c.want_model);
            EXPECT_EQ(r->Name, c.want_name);
            EXPECT_EQ(r->Cwds, c.want_cwds);
            EXPECT_EQ(r->CreatedAtMs, created);
            // The update time moves even when the change gives only empty fields. The clock texts
            // have whole seconds, so multiplying by 1000 gives the exact milliseconds.
            EXPECT_EQ(r->UpdatedAtMs, utc(c.now).seconds * 1000);
        }
        EXPECT_EQ(read_file(s.dir("x") + "/automation.toml"), a->ToTOML());
    }
    EXPECT_FALSE(fs::exists(s.dir("ignored")));
}

TEST(Update, Refusals) {
    Store s;
    EXPECT_EQ(Update(s.codex, "", Input{}, at("2024-05-10T08:00:00Z")).error(), "id is required for update");
    EXPECT_EQ(Update(s.codex, "nope", Input{}, at("2024-05-10T08:00:00Z")).error(), R"(automation "nope" not found)");
    // Looking up an unknown id must not create the database as a side effect.
    EXPECT_FALSE(fs::exists(s.db));
    EXPECT_THAT(Update(s.codex, "..", Input{}, at("2024-05-10T08:00:00Z")).error(),
                ::testing::HasSubstr("invalid automation id"));

    Input in = daily("x");
    in.ProjectID = "/p";
    ASSERT_TRUE(Create(s.codex, in, at("2024-05-10T08:00:00Z")));
    // The id is quoted with escapes in the message, so the tab shows as a backslash and a t. By
    // now the database exists, so this also covers a miss in a filled table.
    EXPECT_EQ(Update(s.codex, "y\t", Input{}, at("2024-05-10T08:00:00Z")).error(), R"(automation "y\t" not found)");
    std::string before = read_file(s.dir("x") + "/automation.toml");
    // The new name is valid and only the rule is bad. The change must fail as a whole, leaving
    // both the row and the file with the old name.
    auto bad =
        Update(s.codex, "x", Input{.Name = "changed", .RRule = "FREQ=DAILY;BYHOUR=25"}, at("2024-06-01T00:00:00Z"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "compute next_run_at: BYHOUR out of range: 25");
    EXPECT_EQ(Get(s.codex, "x").value()->Name, "n");
    EXPECT_EQ(read_file(s.dir("x") + "/automation.toml"), before);
}

// Updates of one id from many threads: each keeps the fields it did not give, and the row and the
// file end as the same record.
TEST(Update, ConcurrentUpdatesOfOneIdAgree) {
    Store s;
    Input in = daily("x");
    in.ProjectID = "/p";
    ASSERT_TRUE(Create(s.codex, in, at("2024-05-10T08:00:00Z")));
    constexpr int writers = 50;
    // Sized before the threads start, and each thread writes only its own slot, so no lock is
    // needed.
    std::vector<std::string> errors(writers);
    std::vector<std::thread> threads;
    for (int i = 0; i < writers; ++i) {
        threads.emplace_back([&, i] {
            // Odd numbers change the name only, even ones the prompt and the rule: 3 gives "name
            // 3", and 26 gives "prompt 26" with BYHOUR=2.
            Input change = i % 2 ? Input{.Name = "name " + std::to_string(i)}
                                 : Input{.Prompt = "prompt " + std::to_string(i),
                                         .RRule = "FREQ=DAILY;BYHOUR=" + std::to_string(i % 24)};
            auto done = Update(s.codex, "x", std::move(change), at("2024-05-10T08:30:00Z"));
            if (!done) errors[i] = done.error();
        });
    }
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < writers; ++i) EXPECT_EQ(errors[i], "") << i;

    auto stored = Get(s.codex, "x");
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ(read_file(s.dir("x") + "/automation.toml"), (*stored)->ToTOML());
    // The record began as "n" and "p". An update that wrote back fields from a stale read could
    // restore one of them, so both prefixes must be there at the end.
    EXPECT_THAT((*stored)->Name, ::testing::StartsWith("name "));
    EXPECT_THAT((*stored)->Prompt, ::testing::StartsWith("prompt "));
}

TEST(Update, TargetChangeAppliesNoCreateDefaults) {
    Store s;
    Input in = daily("x");
    in.TargetType = "chat";
    ASSERT_TRUE(Create(s.codex, in, at("2024-05-10T08:00:00Z")));
    // Create would refuse a "project" target without project or folder. Update stores the new type
    // and leaves both empty.
    auto a = Update(s.codex, "x", Input{.TargetType = "project"}, at("2024-05-10T08:30:00Z"));
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(a->TargetType, "project");
    EXPECT_EQ(a->ProjectID, "");
    EXPECT_TRUE(a->Cwds.empty());
}
