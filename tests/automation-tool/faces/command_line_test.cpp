// The built quarn-automation on the command line: exact standard output, standard error and status,
// with a temp Codex home, a fixed zone and a clock frozen at 2026-03-02 08:15:30 UTC.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "automation/store_kit.hpp"
#include "automation/store_paths.hpp"
#include "faces/tool_process.hpp"
#include "platform/process.hpp"
#include "support/temp_home.hpp"

namespace quarn::automation::testing {
namespace {

using ::testing::MatchesRegex;

// This instant lies between zones on purpose of the tables: it is before 09:00 in UTC but already
// 16:15:30 in Shanghai, so the same daily rule first runs on different days.
constexpr std::int64_t frozen_now = 1772439330;  // 2026-03-02 08:15:30 UTC
// Starts with a line break because it follows the result sentence; each expectation adds the final
// line break itself.
const std::string note = "\n注意：Codex 只在启动时加载定时任务，请重启 Codex 使本次改动生效。";
const std::string daily9 = "FREQ=DAILY;BYHOUR=9;BYMINUTE=0";

// Shared by create and update, whose usage differs in the heading alone. The text is compared byte
// for byte, including the tab after the four spaces on each description line.
const std::string mut_usage = R"(  -cwd value
    	working dir (repeatable)
  -id string
    	automation id (update)
  -model string
    	model slug (optional)
  -name string
    	task name
  -project-id string
    	target project path (create: required for project automations, falls back to first --cwd)
  -prompt string
    	instruction the agent runs at trigger time
  -reasoning-effort string
    	low|medium|high (optional)
  -rrule string
    	iCalendar RRULE, e.g. FREQ=DAILY;BYHOUR=9;BYMINUTE=0 (local time)
  -target-type string
    	target type, default project
)";
const std::string create_usage = "Usage of create:\n" + mut_usage;
const std::string update_usage = "Usage of update:\n" + mut_usage;
const std::string delete_usage = "Usage of delete:\n  -id string\n    \tautomation id\n";
const std::string list_usage = "Usage of list:\n";

// What one run of the tool left behind, also used for the expected side. The status starts at -1,
// which no expectation uses, so a run that never gave an exit code cannot pass as a match.
struct Outcome {
    std::string out{};
    std::string err{};
    int status{-1};
};

// Each test gets its own temp home, and each run is a new process, so what one command leaves for
// the next is carried by the files under that home.
class CommandLine : public ::testing::Test {
protected:
    // Puts the tool's path in front of the arguments and runs it with the frozen clock, the given
    // zone and this test's Codex home. The default zone is Shanghai, so times in tests that name
    // no zone are at UTC+8.
    Outcome run(std::vector<std::string> args, const std::string& zone = "Asia/Shanghai") {
        args.insert(args.begin(), tool_binary());
        auto env = frozen_clock_env(frozen_now);
        env.emplace_back("TZ", zone);
        env.emplace_back("CODEX_HOME", codex);
        auto output = process::run({.argv = args, .env_set = env, .timeout = std::chrono::seconds(30)});
        EXPECT_TRUE(output.has_value()) << output.error();
        // EXPECT_TRUE records the failure but does not stop the function, so this return is needed
        // before the output is read.
        if (!output) return {};
        EXPECT_TRUE(output->exit_code.has_value()) << "ended by a signal or time-out";
        return {output->out, output->err, output->exit_code.value_or(-1)};
    }

    // The member hides the free function of the same name, hence the qualified call. Columns come
    // back joined by "|" and each row ends with a line break.
    std::string sql(const std::string& statement) { return testing::sql(database_path(codex), statement); }

    // Looks for the folder that holds the database, not the file, so a command that got as far as
    // preparing the folder is noticed too.
    bool store_touched() const { return std::filesystem::exists(home.codex_home() / "sqlite"); }

    // Must stay above codex: members are initialised in order of declaration, and codex is
    // computed from home.
    testkit::TempHome home;
    std::string codex = home.codex_home().string();
};

// Uses EXPECT for all three parts, so a wrong status does not hide the error text that explains
// it. Callers in loops add a SCOPED_TRACE, since a failure is reported at these lines for every
// row.
void expect_outcome(const Outcome& got, const Outcome& want) {
    EXPECT_EQ(got.out, want.out);
    EXPECT_EQ(got.err, want.err);
    EXPECT_EQ(got.status, want.status);
}

TEST_F(CommandLine, DispatchesOnTheFirstArgumentOnly) {
    const std::string help =
        "quarn-automation <create|update|delete|list|mcp> [flags]  —— 管理 Codex "
        "定时任务（automation/Scheduled）；mcp = MCP stdio server 模式\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Outcome want;
    };
    // Help goes to standard output with status 0, while a missing or unknown command goes to
    // standard error with status 1. As a first word "-help" is unknown, although the same flag
    // after a command asks for its usage. The last row shows the word quoted with escapes, so a
    // line break inside it does not split the message.
    const Case cases[] = {
        {"no argument", {}, {"", "usage: quarn-automation <create|update|delete|list> [flags]\n", 1}},
        {"help", {"help"}, {help, "", 0}},
        {"-h with more", {"-h", "create", "-x"}, {help, "", 0}},
        {"--help", {"--help"}, {help, "", 0}},
        {"-help", {"-help"}, {"", "unknown subcommand \"-help\" (want create|update|delete|list|mcp)\n", 1}},
        {"case matters", {"Create"}, {"", "unknown subcommand \"Create\" (want create|update|delete|list|mcp)\n", 1}},
        {"empty word", {""}, {"", "unknown subcommand \"\" (want create|update|delete|list|mcp)\n", 1}},
        {"quoted escapes",
         {"a\"b\n"},
         {"", "unknown subcommand \"a\\\"b\\n\" (want create|update|delete|list|mcp)\n", 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_outcome(run(c.args), c.want);
    }
    // The rows share one home, so a single check after the loop covers them all.
    EXPECT_FALSE(store_touched());
}

TEST_F(CommandLine, MalformedFlagsPrintTheMessageAndUsageWithStatusTwo) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Outcome want;
    };
    // Parse errors end with status 2, apart from the 1 of a refused or failed operation. An
    // undefined flag is named with one dash and without its value, so "--bogus=1" is reported as
    // "-bogus"; a syntax error repeats the argument as typed. Each command knows its own flags:
    // "-id" is valid for delete but undefined for list.
    const Case cases[] = {
        {"undefined", {"create", "-x", "1"}, {"", "flag provided but not defined: -x\n" + create_usage, 2}},
        {"undefined with value",
         {"update", "--bogus=1"},
         {"", "flag provided but not defined: -bogus\n" + update_usage, 2}},
        {"three dashes", {"create", "---name", "a"}, {"", "bad flag syntax: ---name\n" + create_usage, 2}},
        {"equals first", {"delete", "-=x"}, {"", "bad flag syntax: -=x\n" + delete_usage, 2}},
        {"dashes and equals", {"create", "--=x"}, {"", "bad flag syntax: --=x\n" + create_usage, 2}},
        {"last without value",
         {"create", "-name", "a", "-prompt"},
         {"", "flag needs an argument: -prompt\n" + create_usage, 2}},
        {"delete knows only id",
         {"delete", "-name", "a"},
         {"", "flag provided but not defined: -name\n" + delete_usage, 2}},
        {"list has no flags", {"list", "-id", "a"}, {"", "flag provided but not defined: -id\n" + list_usage, 2}},
        {"list, value given", {"list", "--id=a"}, {"", "flag provided but not defined: -id\n" + list_usage, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_outcome(run(c.args), c.want);
    }
    EXPECT_FALSE(store_touched());
}

TEST_F(CommandLine, HelpFlagInsideACommandPrintsItsUsageWithStatusZero) {
    struct Case {
        std::vector<std::string> args;
        std::string usage;
    };
    // Usage goes to standard error even though the status is 0. Arguments are read from left to
    // right, so in the last row "--h" ends the parse before the undefined "-x" is reached. The
    // value in "-help=1" makes no difference.
    const Case cases[] = {
        {{"create", "-h"}, create_usage},
        {{"update", "--help"}, update_usage},
        {{"delete", "-h"}, delete_usage},
        {{"list", "-help=1"}, list_usage},
        {{"create", "-name", "a", "--h", "-x"}, create_usage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args[1]);
        expect_outcome(run(c.args), {"", c.usage, 0});
    }
    EXPECT_FALSE(store_touched());
}

TEST_F(CommandLine, RequiredFlagsAreTestedBeforeTheStore) {
    const std::string create_missing = "create: --name, --prompt and --rrule are required\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    // A flag given as empty counts as missing. A positional word, "--" or a lone "-" ends the
    // flags, so everything after it goes unread: in "create x -name a ..." none of the three
    // values is set, and the error is the same as for giving none.
    const Case cases[] = {
        {"no rrule", {"create", "-name", "a", "-prompt", "p"}, create_missing},
        {"empty after equals", {"create", "-name=", "-prompt", "p", "-rrule", daily9}, create_missing},
        {"positional first", {"create", "x", "-name", "a", "-prompt", "p", "-rrule", daily9}, create_missing},
        {"after --", {"create", "--", "-name", "a", "-prompt", "p", "-rrule", daily9}, create_missing},
        {"lone dash stops", {"create", "-", "-name", "a", "-prompt", "p", "-rrule", daily9}, create_missing},
        {"update without id", {"update", "-name", "b"}, "update: --id is required\n"},
        {"delete without id", {"delete"}, "delete: --id is required\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_outcome(run(c.args), {"", c.err, 1});
    }
    EXPECT_FALSE(store_touched());
}

TEST_F(CommandLine, CreatePrintsTheFirstRunInTheLocalZone) {
    // Holds no id and no project id: each command below adds its own id, and the project comes
    // from the working dir.
    const std::vector<std::string> flags = {"-name",  "Standup", "-prompt", "Sum up",
                                            "-rrule", daily9,    "-cwd",    "/w/shop"};
    std::vector<std::string> shanghai = {"create", "-id", "east"};
    shanghai.insert(shanghai.end(), flags.begin(), flags.end());
    // It is 16:15 in Shanghai, past 09:00, so the first run falls on the next day, 3 March.
    expect_outcome(
        run(shanghai, "Asia/Shanghai"),
        {"已创建定时任务「Standup」(id=east)，首次触发 2026-03-03 09:00（本地时间）。" + note + "\n", "", 0});
    std::vector<std::string> utc = {"create", "--id=utc"};
    utc.insert(utc.end(), flags.begin(), flags.end());
    // In UTC it is 08:15, so 09:00 is still ahead on the same day.
    expect_outcome(run(utc, "UTC"),
                   {"已创建定时任务「Standup」(id=utc)，首次触发 2026-03-02 09:00（本地时间）。" + note + "\n", "", 0});
    // With no id given the tool makes one up, so the output is matched by pattern. Kolkata is at
    // UTC+5:30, where the frozen time is 13:45:30; an hourly rule without a minute keeps minute 45
    // and gives 14:45.
    std::vector<std::string> hourly = {"create", "-name",       "Tick", "-prompt", "p",
                                       "-rrule", "FREQ=HOURLY", "-cwd", "/w"};
    Outcome generated = run(hourly, "Asia/Kolkata");
    EXPECT_THAT(generated.out, MatchesRegex("已创建定时任务「Tick」\\(id=quarn-[0-9a-f]{16}\\)，首次触发 2026-03-02 "
                                            "14:45（本地时间）。\n注意：.*\n"));
    EXPECT_EQ(generated.err, "");
    EXPECT_EQ(generated.status, 0);

    // The stored values are instants, not wall-clock times: 09:00 in Shanghai is 01:00 UTC on 3
    // March (1772499600000), and 09:00 UTC on 2 March is 1772442000000. The project id is taken
    // from "-cwd". The generated row is filtered out because its id is not known beforehand.
    EXPECT_EQ(sql("SELECT id, project_id, cwds, next_run_at FROM automations WHERE id IN ('east', 'utc') ORDER BY id"),
              "east|/w/shop|[\"/w/shop\"]|1772499600000\nutc|/w/shop|[\"/w/shop\"]|1772442000000\n");
}

TEST_F(CommandLine, FlagValuesAreTakenAsTyped) {
    // "--prompt" after -name is the name; -cwd keeps order and empty items; last value of a flag wins.
    expect_outcome(
        run({"create", "-id",  "a1", "-name", "--prompt", "-prompt", "first",  "--prompt=p", "-rrule",
             daily9,   "-cwd", "/a", "-cwd=", "-cwd",     "/b",      "-model", "m1",         "-reasoning-effort",
             "high",   "tail", "-x"}),
        {"已创建定时任务「--prompt」(id=a1)，首次触发 2026-03-03 09:00（本地时间）。" + note + "\n", "", 0});
    // "--prompt=p" replaces "first", the project id falls back to the first working dir "/a", and
    // the target type takes its default. "tail" ended the flags, which is why "-x" raised no
    // error.
    EXPECT_EQ(sql("SELECT name, prompt, cwds, project_id, model, reasoning_effort, target_type FROM automations"),
              "--prompt|p|[\"/a\",\"\",\"/b\"]|/a|m1|high|project\n");
}

TEST_F(CommandLine, CreateFailuresCarryTheOperationsError) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    // Every row gives a name, prompt and rule, so it passes the required-flag test and fails in
    // the operation itself. The reason is printed after "create failed: ", and bytes that are not
    // UTF-8 appear as "\x" escapes to keep the message readable.
    const Case cases[] = {
        {"unsupported rule",
         {"create", "-name", "a", "-prompt", "p", "-rrule", "FREQ=YEARLY", "-cwd", "/w"},
         "create failed: compute next_run_at: unsupported FREQ \"YEARLY\" (supported: DAILY, WEEKLY, HOURLY, "
         "MINUTELY)\n"},
        {"id with a slash",
         {"create", "-id", "a/b", "-name", "a", "-prompt", "p", "-rrule", daily9, "-cwd", "/w"},
         "create failed: invalid automation id \"a/b\": must be one plain path component\n"},
        {"id longer than a folder name",
         {"create", "-id", std::string(256, 'i'), "-name", "a", "-prompt", "p", "-rrule", daily9, "-cwd", "/w"},
         "create failed: invalid automation id \"" + std::string(256, 'i') + "\": must be at most 255 bytes\n"},
        {"id not UTF-8",
         {"create", "-id", "a\xe6\xaf", "-name", "a", "-prompt", "p", "-rrule", daily9, "-cwd", "/w"},
         "create failed: invalid automation id \"a\\xe6\\xaf\": must be valid UTF-8\n"},
        {"no project",
         {"create", "-name", "a", "-prompt", "p", "-rrule", daily9},
         "create failed: create: project automation 必须指定 --project-id（或至少一个 --cwd "
         "用于推导）。缺省会写入 project_id=NULL 的任务，Codex 重启后 Scheduled "
         "不显示且永不触发。请传当前项目的绝对路径；若当前会话没有项目，请先让用户选择一个项目再创建\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_outcome(run(c.args), {"", c.err, 1});
    }
    // A refused create leaves no trace: the folder is absent, and list treats a missing store as
    // an empty one, not as an error.
    EXPECT_FALSE(store_touched());
    expect_outcome(run({"list"}), {"当前没有定时任务。\n", "", 0});
}

TEST_F(CommandLine, UpdateAndDeleteName) {
    // The rest of the test works on this row, so a failure here must stop it.
    ASSERT_EQ(run({"create", "-id", "u1", "-name", "Old", "-prompt", "p", "-rrule", daily9, "-cwd", "/w"}).status, 0);

    // An update with nothing but the id succeeds and keeps the stored name, which is then the one
    // printed.
    expect_outcome(run({"update", "-id", "u1"}), {"已更新定时任务「Old」(id=u1)。" + note + "\n", "", 0});
    expect_outcome(run({"update", "-id", "u1", "-name", "New", "-rrule", "FREQ=HOURLY;INTERVAL=2"}),
                   {"已更新定时任务「New」(id=u1)。" + note + "\n", "", 0});
    // A new rule recomputes the next run from the current time: two hours after 08:15 UTC is 10:15
    // UTC, or 1772446500000, with the 30 seconds dropped.
    EXPECT_EQ(sql("SELECT name, rrule, next_run_at FROM automations"), "New|FREQ=HOURLY;INTERVAL=2|1772446500000\n");
    // Updating an unknown id is an error with status 1, whereas deleting one below is reported on
    // standard output with status 0.
    expect_outcome(run({"update", "-id", "nope", "-name", "x"}),
                   {"", "update failed: automation \"nope\" not found\n", 1});
    expect_outcome(run({"update", "-id", ".."}),
                   {"", "update failed: invalid automation id \"..\": must be one plain path component\n", 1});

    expect_outcome(run({"delete", "-id", "u1"}), {"已删除定时任务 id=u1。" + note + "\n", "", 0});
    // Deleting removes the automation's folder as well as its row.
    EXPECT_FALSE(std::filesystem::exists(home.codex_home() / "automations" / "u1"));
    expect_outcome(run({"delete", "--id=u1"}), {"未找到 id=u1 的定时任务（可能已删除）。\n", "", 0});
    expect_outcome(run({"delete", "-id", "../x"}),
                   {"", "delete failed: invalid automation id \"../x\": must be one plain path component\n", 1});
}

TEST_F(CommandLine, ListShowsEntriesByNextRun) {
    expect_outcome(run({"list"}), {"当前没有定时任务。\n", "", 0});
    expect_outcome(run({"delete", "-id", "gone"}), {"未找到 id=gone 的定时任务（可能已删除）。\n", "", 0});
    // Neither list nor a delete that finds nothing may create the database.
    EXPECT_FALSE(std::filesystem::exists(database_path(codex)));

    ASSERT_EQ(run({"create", "-id", "d", "-name", "Daily", "-prompt", "p", "-rrule", daily9, "-cwd", "/w"}).status, 0);
    ASSERT_EQ(
        run({"create", "-id", "h", "-name", "Hourly", "-prompt", "p", "-rrule", "FREQ=HOURLY", "-cwd", "/w"}).status,
        0);
    ASSERT_EQ(run({"create", "-id", "n", "-name", "Never", "-prompt", "p", "-rrule", daily9, "-cwd", "/w"}).status, 0);
    // The null is written straight into the table to get an entry without a next run.
    sql("UPDATE automations SET next_run_at = NULL WHERE id = 'n'");

    // Entries were created as d, h, n but appear as h, d, n: 17:15 today, 09:00 tomorrow, then the
    // one without a time. SQLite sorts NULL first in ascending order, so its last place needs more
    // than a plain sort. The word "positional" ends the flags, so "-x" is ignored.
    expect_outcome(run({"list", "positional", "-x"}),
                   {"共 3 个定时任务：\n"
                    "- [ACTIVE] Hourly (id=h) rrule=FREQ=HOURLY 下次=2026-03-02 17:15\n"
                    "- [ACTIVE] Daily (id=d) rrule=FREQ=DAILY;BYHOUR=9;BYMINUTE=0 下次=2026-03-03 09:00\n"
                    "- [ACTIVE] Never (id=n) rrule=FREQ=DAILY;BYHOUR=9;BYMINUTE=0 下次=-\n",
                    "", 0});

    // Overwrites the database, so this must remain the last step; list then has to report SQLite's
    // message and not an empty store.
    testkit::write_file(database_path(codex), "not a database at all, just text that fills the header page");
    expect_outcome(run({"list"}), {"", "list failed: query automations: file is not a database\n", 1});
}

TEST_F(CommandLine, CodexHomeFallsBackToHome) {
    // CODEX_HOME empty: $HOME/.codex, cleaned.
    auto output = process::run(
        {.argv = {tool_binary(), "create", "-id", "f", "-name", "a", "-prompt", "p", "-rrule", daily9, "-cwd", "/w"},
         .env_set = {{"CODEX_HOME", ""}, {"HOME", home.home().string() + "//"}, {"TZ", "UTC"}}});
    // Started without the fixture's run, which would set CODEX_HOME to the temp home. The clock is
    // therefore real, and the printed time is not compared.
    ASSERT_TRUE(output && output->success()) << (output ? output->err : output.error());
    // HOME was passed with "//" at its end, so finding the file at the usual place shows that the
    // doubled slash did no harm.
    EXPECT_TRUE(std::filesystem::exists(home.codex_home() / "automations" / "f" / "automation.toml"));
}

}  // namespace
}  // namespace quarn::automation::testing
