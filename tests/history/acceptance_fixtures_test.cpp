// Drives the A1 and A3 fixtures as the app entry will: a fresh process, the launch arguments and the
// environment of the harness, no display.
#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "history/a3_acceptance.hpp"
#include "platform/base/json.hpp"
#include "platform/process.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
namespace fs = std::filesystem;
using Env = std::vector<std::pair<std::string, std::string>>;

namespace {

// Cleared for the driver so that values from the surrounding shell cannot leak in. Tests set some
// of these names again, so drive relies on env_set winning over env_unset for a name in both
// lists. A new fixture variable has to be added here too.
const std::vector<std::string> fixture_variables = {
    "QUARN_A1_ACCEPTANCE", "QUARN_A1_ROOT",
    "QUARN_A1_ACTION",     "QUARN_A1_USER",
    "QUARN_A1_VERSION",    "QUARN_A1_SESSION_ID",
    "QUARN_A1_IDENTITY",   "QUARN_A1_EXPECTED_SESSION",
    "QUARN_A1_HOLD_MS",    "QUARN_A1_EVENT_PATH",
    "QUARN_A3_ACCEPTANCE", "QUARN_A3_ROOT",
    "CODEX_HOME",          "QUARN_A3_SOURCE_SHA",
    "QUARN_A3_APP_SHA256", "QUARN_A3_CODEX_SHA256",
    "QUARN_A3_OUTPUT",     "DISPLAY",
    "WAYLAND_DISPLAY",
};

// Runs the driver as a process of its own and blocks until it ends or 30 seconds have passed. If
// it cannot be run, the test is marked as failed and the caller goes on with an empty Output.
process::Output drive(const std::vector<std::string>& args, const Env& env) {
    process::Options options{.argv = {QUARN_FIXTURE_DRIVER},
                             .env_set = env,
                             .env_unset = fixture_variables,
                             .timeout = std::chrono::seconds(30)};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    auto output = process::run(options);
    EXPECT_TRUE(output) << output.error();
    return output ? *output : process::Output{};
}

// The ordered parse keeps the members in file order, which the comparisons through json::dump
// depend on.
json::Record read_json(const fs::path& path) {
    auto parsed = json::parse_strict_ordered(testkit::read_file(path));
    EXPECT_TRUE(parsed) << path;
    return parsed ? *parsed : json::Record();
}

// Polls up to 1000 times at 10 ms, about ten seconds. The final exists call decides, so a file
// that appears during the last pause still counts.
bool wait_for_file(const fs::path& path) {
    for (int i = 0; i < 1000 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(path);
}

// A1: the root, the event file and the variables of one fixture process.
class A1Fixture : public ::testing::Test {
protected:
    fs::path root() const { return m_home.root() / "a1"; }
    fs::path event_path(const std::string& name = "event.json") const { return m_home.root() / "events" / name; }

    // The acceptance switch has to stay the first pair, because SwitchAndArgumentMustBothBeExact
    // overwrites vars[0]. The extra pairs go after the defaults.
    Env env(const std::string& action, Env extra = {}, const std::string& event = "event.json") const {
        Env result = {{"QUARN_A1_ACCEPTANCE", "true"}, {"QUARN_A1_ROOT", root().string()},
                      {"QUARN_A1_ACTION", action},     {"QUARN_A1_SESSION_ID", "s-1"},
                      {"QUARN_A1_IDENTITY", "id-1"},   {"QUARN_A1_EVENT_PATH", event_path(event).string()}};
        result.insert(result.end(), extra.begin(), extra.end());
        return result;
    }

    // Runs one fixture process to its end and returns its event. The exit code must be 0 and the
    // output empty even when the event reports a failure, so tests find the failure in
    // failure_class. Runs in one test share the event path, and a later event replaces the earlier
    // one.
    json::Record run_action(const std::string& action, Env extra = {}) {
        auto output = drive({"--quarn-a1-fixture"}, env(action, std::move(extra)));
        EXPECT_EQ(output.exit_code, 0);
        EXPECT_EQ(output.out, "");
        EXPECT_EQ(output.err, "");
        return read_json(event_path());
    }

    // GoogleTest builds a new fixture object per test, so the root and the events start out empty
    // in each of them.
    testkit::TempHome m_home;
};

}  // namespace

// The fixture starts when the switch is exactly "true" and the argument stands alone as a word.
// Otherwise the driver takes its ordinary path, which shows as exit code 3 and "normal-start", and
// the root is not created.
TEST_F(A1Fixture, SwitchAndArgumentMustBothBeExact) {
    struct Case {
        const char* name;
        std::string switch_value;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"capitals", "TRUE", {"--quarn-a1-fixture"}},
        {"leading blank", " true", {"--quarn-a1-fixture"}},
        {"argument missing", "true", {"--quarn-a1-fixture=1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Env vars = env("normal");
        vars[0].second = c.switch_value;
        auto output = drive(c.args, vars);
        EXPECT_EQ(output.exit_code, 3);
        EXPECT_EQ(output.out, "normal-start\n");
        EXPECT_FALSE(fs::exists(root()));
    }
    // Anywhere among the arguments.
    auto output = drive({"--other", "--quarn-a1-fixture", "x"}, env("normal"));
    EXPECT_EQ(output.exit_code, 0);
    EXPECT_TRUE(fs::exists(event_path()));
}

// The counters live in state.json: the first run on an empty root gives 1 and 1, the second 2 and
// 2. An action the fixture does not know runs like "normal", and an unset user or version falls
// back to "fixture-user" or "fixture".
TEST_F(A1Fixture, NormalRunsCountGenerationAndEpoch) {
    // The blanks and quotes show that values are written untrimmed: raw in config.toml and
    // cache.json, escaped in the JSON texts.
    auto first = run_action("normal", {{"QUARN_A1_USER", "ann lee"}, {"QUARN_A1_VERSION", " 1.0 \"x\""}});
    // The pid differs from run to run, so it is taken from the parsed event; the rest of the text,
    // key order included, is fixed.
    EXPECT_EQ(json::dump(first),
              "{\"schema\":\"quarn-a1-fixture-event-v1\",\"action\":\"normal\",\"status\":\"pass\","
              "\"failure_class\":null,\"pid\":" +
                  std::to_string(first["pid"].get<long>()) +
                  ",\"session_id\":\"s-1\",\"identity\":\"id-1\",\"version\":\" 1.0 \\\"x\\\"\",\"generation\":1,"
                  "\"epoch\":1,\"observed_generation\":1,\"observed_epoch\":1}");
    EXPECT_EQ(testkit::read_file(event_path()).back(), '\n');
    EXPECT_EQ(testkit::read_file(root() / "config.toml"),
              "# quarn-a1 fixture\nuser = ann lee\nversion =  1.0 \"x\"\ngeneration = 1\nepoch = 1\n");
    // Despite its ending, cache.json holds a heading and key=value lines, not JSON.
    EXPECT_EQ(testkit::read_file(root() / "cache.json"),
              "quarn-a1-cache-v1\nuser=ann lee\nversion= 1.0 \"x\"\ngeneration=1\nepoch=1\n");
    // The catalog and the state list their keys alphabetically, unlike the event.
    EXPECT_EQ(testkit::read_file(root() / "catalog.json"),
              "{\"epoch\":1,\"generation\":1,\"models\":[\"fixture-model\"],\"schema\":\"quarn-a1-catalog-v1\","
              "\"user\":\"ann lee\",\"version\":\" 1.0 \\\"x\\\"\"}\n");
    EXPECT_EQ(testkit::read_file(root() / "state.json"),
              "{\"epoch\":1,\"generation\":1,\"owner_identity\":\"id-1\",\"owner_pid\":" +
                  std::to_string(first["pid"].get<long>()) +
                  ",\"owner_session\":\"s-1\",\"owner_user\":\"ann lee\",\"schema\":\"quarn-a1-state-v1\","
                  "\"version\":\" 1.0 \\\"x\\\"\"}\n");

    auto second = run_action("some-unlisted-action");
    EXPECT_EQ(second["action"], "some-unlisted-action");
    EXPECT_EQ(second["generation"], 2);
    EXPECT_EQ(second["epoch"], 2);
    EXPECT_EQ(second["version"], "fixture");
    EXPECT_EQ(testkit::read_file(root() / "config.toml"),
              "# quarn-a1 fixture\nuser = fixture-user\nversion = fixture\ngeneration = 2\nepoch = 2\n");
    // No temporary file is left beside the replaced ones, and no lock.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root())) names.push_back(entry.path().filename().string());
    EXPECT_THAT(names, ::testing::UnorderedElementsAre("state.json", "config.toml", "catalog.json", "cache.json"));
}

// The next counter is the stored one plus one, and each member is judged by itself. With a
// generation of "7" as text and an epoch of 7, generation restarts at 1 while epoch goes on to 8.
TEST_F(A1Fixture, PreviousStateDecidesTheNextCounters) {
    struct Case {
        const char* name;
        std::string state;
        json::Record generation, epoch;
    };
    // The largest value is 2^64 - 1. The generation is already there and stays, the epoch is one
    // below and reaches it; neither wraps to 0.
    const Case cases[] = {
        {"largest value saturates", R"({"generation":18446744073709551615,"epoch":18446744073709551614})",
         18446744073709551615ULL, 18446744073709551615ULL},
        {"not JSON counts as missing", "{generation: 4", 1, 1},
        {"negative, fractional and text members", R"({"generation":-3,"epoch":2.5,"x":1})", 1, 1},
        {"text member", R"({"generation":"7","epoch":7})", 1, 8},
        {"not an object", "[1,2]", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one root, so the state is overwritten before each run while the other
        // files of the last case stay.
        fs::create_directories(root());
        testkit::write_file(root() / "state.json", c.state);
        auto event = run_action("normal");
        EXPECT_EQ(event["generation"], c.generation);
        EXPECT_EQ(event["epoch"], c.epoch);
    }
}

// A blank root counts as missing. The process still exits with 0 and the event's status is still
// "pass", so failure_class is what tells this event from a good one. The counters are null, and
// version is "unknown" rather than the "fixture" of a run that gets further.
TEST_F(A1Fixture, MissingRootBecomesAFixtureIoEvent) {
    Env vars = {
        {"QUARN_A1_ACCEPTANCE", "true"}, {"QUARN_A1_ROOT", "   "}, {"QUARN_A1_EVENT_PATH", event_path().string()}};
    auto output = drive({"--quarn-a1-fixture"}, vars);
    EXPECT_EQ(output.exit_code, 0);
    auto event = read_json(event_path());
    EXPECT_EQ(json::dump(event),
              "{\"schema\":\"quarn-a1-fixture-event-v1\",\"action\":\"unknown\",\"status\":\"pass\","
              "\"failure_class\":\"fixture_io\",\"pid\":" +
                  std::to_string(event["pid"].get<long>()) +
                  ",\"session_id\":\"unknown\",\"identity\":\"unknown\",\"version\":\"unknown\","
                  "\"generation\":null,\"epoch\":null,\"observed_generation\":null,\"observed_epoch\":null}");
}

// The run does its work and prints no error; without an event path just the report is dropped.
TEST_F(A1Fixture, WithoutAnEventPathNothingIsRecorded) {
    Env vars = {{"QUARN_A1_ACCEPTANCE", "true"}, {"QUARN_A1_ROOT", root().string()}};
    auto output = drive({"--quarn-a1-fixture"}, vars);
    EXPECT_EQ(output.exit_code, 0);
    EXPECT_EQ(output.err, "");
    EXPECT_TRUE(fs::exists(root() / "state.json"));
    EXPECT_FALSE(fs::exists(m_home.root() / "events"));
}

// The expected session is compared with owner_session in state.json before anything is counted. A
// mismatch gives an event without counters, a match goes on like a normal run and turns 1 into 2,
// and a blank expectation skips the comparison and turns 2 into 3.
TEST_F(A1Fixture, WrongSessionChecksTheStoredOwner) {
    run_action("normal");  // owner_session "s-1"
    // The refused run removes this lock, whereas "duplicate-secondary" stops at an existing lock
    // and leaves it alone.
    testkit::write_file(root() / "instance.lock", "");
    // The whole text is kept because it holds the owner's pid: a rewrite by another process would
    // show even with equal counters.
    const std::string state_before = testkit::read_file(root() / "state.json");

    auto refused = run_action("wrong-session", {{"QUARN_A1_EXPECTED_SESSION", "s-2"}});
    EXPECT_EQ(refused["failure_class"], "wrong_session_owner");
    EXPECT_EQ(refused["generation"], nullptr);
    EXPECT_FALSE(fs::exists(root() / "instance.lock"));
    EXPECT_EQ(testkit::read_file(root() / "state.json"), state_before);

    auto matching = run_action("wrong-session", {{"QUARN_A1_EXPECTED_SESSION", "s-1"}});
    EXPECT_EQ(matching["failure_class"], nullptr);
    EXPECT_EQ(matching["generation"], 2);

    auto unchecked = run_action("wrong-session", {{"QUARN_A1_EXPECTED_SESSION", "  "}});
    EXPECT_EQ(unchecked["failure_class"], nullptr);
    EXPECT_EQ(unchecked["generation"], 3);
}

// The lock counts by its existence, as the file is empty. The refusal comes before the state is
// written and leaves the lock to its owner. With the lock gone, the same action runs like a normal
// one and leaves no lock behind.
TEST_F(A1Fixture, SecondaryAgainstAnExistingLock) {
    fs::create_directories(root());
    testkit::write_file(root() / "instance.lock", "");
    auto refused = run_action("duplicate-secondary");
    EXPECT_EQ(refused["failure_class"], "duplicate_process");
    EXPECT_EQ(refused["generation"], nullptr);
    EXPECT_EQ(refused["observed_epoch"], nullptr);
    EXPECT_FALSE(fs::exists(root() / "state.json"));
    EXPECT_TRUE(fs::exists(root() / "instance.lock"));

    fs::remove(root() / "instance.lock");
    auto plain = run_action("duplicate-secondary");
    EXPECT_EQ(plain["failure_class"], nullptr);
    EXPECT_EQ(plain["generation"], 1);
    EXPECT_FALSE(fs::exists(root() / "instance.lock"));
}

// drive blocks until its process ends, so the primary runs on a thread of the test. Its hold of
// 4000 ms is the window in which the secondary has to start and be refused.
TEST_F(A1Fixture, SecondInstanceWhilePrimaryHolds) {
    process::Output primary_output;
    std::thread primary([&] {
        // A leading plus is accepted as part of the hold time. The two processes get separate
        // event files so that neither overwrites the other's event.
        primary_output =
            drive({"--quarn-a1-fixture"}, env("duplicate-primary", {{"QUARN_A1_HOLD_MS", "+4000"}}, "primary.json"));
    });
    // The primary writes its event before its hold, still holding the lock.
    ASSERT_TRUE(wait_for_file(event_path("primary.json")));
    EXPECT_TRUE(fs::exists(root() / "instance.lock"));

    auto secondary = drive({"--quarn-a1-fixture"}, env("duplicate-secondary", {}, "secondary.json"));
    // The thread fills primary_output without a lock, so it may be read only after the join.
    primary.join();

    EXPECT_EQ(secondary.exit_code, 0);
    EXPECT_EQ(read_json(event_path("secondary.json"))["failure_class"], "duplicate_process");
    EXPECT_EQ(primary_output.exit_code, 0);
    auto primary_event = read_json(event_path("primary.json"));
    EXPECT_EQ(primary_event["failure_class"], nullptr);
    EXPECT_EQ(primary_event["generation"], 1);
    EXPECT_FALSE(fs::exists(root() / "instance.lock"));
    EXPECT_EQ(read_json(root() / "state.json")["generation"], 1);  // the secondary wrote no state
}

// A primary that fails to write keeps its lock, so a later secondary is refused as a duplicate
// although the primary has ended.
TEST_F(A1Fixture, FailedWriteLeavesThePrimaryLockBehind) {
    // A file cannot be renamed onto a directory whatever rights the user has, so this fails for
    // root as well.
    fs::create_directories(root() / "config.toml" / "occupied");  // the rename onto it must fail
    auto failed = run_action("duplicate-primary");
    EXPECT_EQ(failed["failure_class"], "fixture_io");
    EXPECT_EQ(failed["action"], "duplicate-primary");
    // A failed run reports the version as "unknown", not as the "fixture" that a good run without
    // a given version shows.
    EXPECT_EQ(failed["version"], "unknown");
    EXPECT_TRUE(fs::exists(root() / "instance.lock"));

    // With the obstacle gone, the refusal below can come from the lock alone.
    fs::remove_all(root() / "config.toml");
    auto later = run_action("duplicate-secondary");
    EXPECT_EQ(later["failure_class"], "duplicate_process");
}

// The old run stores its counters, writes its event, holds, and then reads the state again. The
// newer run moves the state from 1 to 2 during the hold, so the old one replaces its event: its
// own counters stay 1, the observed ones are 2, and the class is stale_epoch.
TEST_F(A1Fixture, StaleEpochSeesAStateRewrittenDuringItsHold) {
    process::Output old_output;
    std::thread old_run([&] {
        old_output = drive({"--quarn-a1-fixture"}, env("stale-epoch", {{"QUARN_A1_HOLD_MS", "4000"}}, "old.json"));
    });
    // The first event shows that the old run has stored its state. A newer run started earlier
    // could come first and turn the two roles round.
    ASSERT_TRUE(wait_for_file(event_path("old.json")));
    auto newer = drive({"--quarn-a1-fixture"}, env("normal", {}, "new.json"));
    old_run.join();

    EXPECT_EQ(newer.exit_code, 0);
    EXPECT_EQ(old_output.exit_code, 0);
    auto stale = read_json(event_path("old.json"));
    EXPECT_EQ(stale["failure_class"], "stale_epoch");
    EXPECT_EQ(stale["action"], "stale-epoch");
    EXPECT_EQ(stale["generation"], 1);
    EXPECT_EQ(stale["epoch"], 1);
    EXPECT_EQ(stale["observed_generation"], 2);
    EXPECT_EQ(stale["observed_epoch"], 2);
}

// "overlap-old" makes the same check after its hold. With the state untouched for that 1 ms, the
// observed counters equal its own and no failure is reported.
TEST_F(A1Fixture, StaleCheckWithUnchangedStateGivesThePlainEvent) {
    auto unchanged = run_action("overlap-old", {{"QUARN_A1_HOLD_MS", "+1"}});
    EXPECT_EQ(unchanged["failure_class"], nullptr);
    EXPECT_EQ(unchanged["observed_generation"], 1);
}

// A state file that has gone counts as changed. The event keeps the run's own generation of 1,
// while the observed values are null because there is nothing to read.
TEST_F(A1Fixture, StaleCheckWithStateGoneDuringTheHold) {
    process::Output old_output;
    std::thread old_run([&] {
        old_output = drive({"--quarn-a1-fixture"}, env("overlap-old", {{"QUARN_A1_HOLD_MS", "4000"}}));
    });
    ASSERT_TRUE(wait_for_file(event_path()));
    fs::remove(root() / "state.json");
    old_run.join();

    EXPECT_EQ(old_output.exit_code, 0);
    auto stale = read_json(event_path());
    EXPECT_EQ(stale["failure_class"], "stale_epoch");
    EXPECT_EQ(stale["generation"], 1);
    EXPECT_EQ(stale["observed_generation"], nullptr);
    EXPECT_EQ(stale["observed_epoch"], nullptr);
}

// Blanks around the digits, a second plus, a minus and a number too large for 64 bits lead to no
// hold, while "+4000" and "+1" in other tests are taken. 600000 ms are ten minutes, against the 30
// seconds that drive allows.
TEST_F(A1Fixture, HoldTimesThatAreNoNumberHoldNothing) {
    // Each of these would outlast the driver's time-out if it were taken as a hold.
    for (const char* hold : {" 600000", "600000 ", "abc", "0", "++600000", "-600000", "99999999999999999999999"}) {
        SCOPED_TRACE(hold);
        auto output = drive({"--quarn-a1-fixture"}, env("normal", {{"QUARN_A1_HOLD_MS", hold}}));
        EXPECT_FALSE(output.timed_out);
        EXPECT_EQ(output.exit_code, 0);
    }
}

// A3: checks and the receipt of a build without a compiled source revision.
class A3Fixture : public ::testing::Test {
protected:
    fs::path root() const { return m_home.root() / "a3"; }
    // The receipt lies beside the root, not in it, so writing it does not create the root.
    fs::path output_path() const { return m_home.root() / "out" / "receipt.json"; }

    // Sets just the switch and the receipt path. A variable that a test leaves out is unset for
    // the driver too, because drive clears the names.
    Env env(Env extra) const {
        Env result = {{"QUARN_A3_ACCEPTANCE", "true"}, {"QUARN_A3_OUTPUT", output_path().string()}};
        result.insert(result.end(), extra.begin(), extra.end());
        return result;
    }

    // The exit code is 0 and the output empty for failed checks as well; the verdict is in the
    // receipt.
    json::Record run_checks(Env extra) {
        auto output = drive({"--quarn-a3-fixture"}, env(std::move(extra)));
        EXPECT_EQ(output.exit_code, 0);
        EXPECT_EQ(output.out, "");
        EXPECT_EQ(output.err, "");
        return read_json(output_path());
    }

    testkit::TempHome m_home;
};

TEST_F(A3Fixture, RequestedOnlyWithTheExactSwitchAndArgument) {
    auto capitals = drive({"--quarn-a3-fixture"}, {{"QUARN_A3_ACCEPTANCE", "TRUE"}});
    EXPECT_EQ(capitals.exit_code, 3);
    // The A3 switch is right here, but the argument is A1's, whose switch is unset, so neither
    // fixture starts.
    auto missing = drive({"--quarn-a1-fixture"}, env({}));
    EXPECT_EQ(missing.exit_code, 3);
    EXPECT_FALSE(fs::exists(output_path()));
}

// A3's argument comes first on the command line, yet A1 runs: the order of the arguments does not
// decide.
TEST_F(A3Fixture, A1WinsWhenBothAreRequested) {
    const fs::path a1_event = m_home.root() / "a1-event.json";
    Env vars = env({{"QUARN_A1_ACCEPTANCE", "true"},
                    {"QUARN_A1_ROOT", (m_home.root() / "a1").string()},
                    {"QUARN_A1_EVENT_PATH", a1_event.string()}});
    auto output = drive({"--quarn-a3-fixture", "--quarn-a1-fixture"}, vars);
    EXPECT_EQ(output.exit_code, 0);
    EXPECT_TRUE(fs::exists(a1_event));
    EXPECT_FALSE(fs::exists(output_path()));
}

// The root is checked first, so the missing CODEX_HOME is not what gets reported. The text is
// compared whole, empty lists and key order included. A blank source revision is written as
// "unknown", like an unset one.
TEST_F(A3Fixture, MissingRootReceiptIsWhole) {
    run_checks({{"QUARN_A3_APP_SHA256", "app1"}, {"QUARN_A3_SOURCE_SHA", "   "}});
    EXPECT_EQ(testkit::read_file(output_path()),
              "{\"schema\":\"quarn-a3-native-v1\",\"platform\":\"macos\",\"source_sha\":\"unknown\","
              "\"compiled_source_sha\":\"unknown\",\"app_sha256\":\"app1\",\"codex_sha256\":\"unknown\","
              "\"isolated\":false,\"cache_ownership\":{},\"artifact_versions\":[],\"scenarios\":[],\"controls\":[],"
              "\"mutations\":[],\"status\":\"fail\",\"failure_class\":\"a3_root_missing\"}\n");
}

// The first check that fails names the failure class. This build has no compiled revision, so
// a3_compiled_source_sha_missing is the sign that the folder checks before it were passed.
TEST_F(A3Fixture, ChecksInOrder) {
    fs::create_directories(m_home.root() / "blocked");
    // A plain file in the middle of a path, so no folder can be created below it. That path still
    // lies inside its root, so the case gets past the isolation check to the creation.
    testkit::write_file(m_home.root() / "blocked" / "file", "");
    const std::string r = root().string();
    struct Case {
        const char* name;
        Env vars;
        const char* failure_class;
    };
    // An unset CODEX_HOME and an empty one are told apart: the first is missing, the second is set
    // but not isolated.
    const Case cases[] = {
        {"codex home unset", {{"QUARN_A3_ROOT", r}}, "a3_codex_home_missing"},
        {"codex home blank", {{"QUARN_A3_ROOT", r}, {"CODEX_HOME", ""}}, "a3_codex_home_not_isolated"},
        {"codex home beside the root",
         {{"QUARN_A3_ROOT", r}, {"CODEX_HOME", (m_home.root() / "codex").string()}},
         "a3_codex_home_not_isolated"},
        {"same characters, no separator",
         {{"QUARN_A3_ROOT", r}, {"CODEX_HOME", r + "x/codex"}},
         "a3_codex_home_not_isolated"},
        {"codex home that climbs out",
         {{"QUARN_A3_ROOT", r}, {"CODEX_HOME", r + "/../escape"}},
         "a3_codex_home_not_isolated"},
        {"codex home cannot be created",
         {{"QUARN_A3_ROOT", (m_home.root() / "blocked").string()},
          {"CODEX_HOME", (m_home.root() / "blocked" / "file" / "codex").string()}},
         "a3_codex_home_create"},
        {"the root itself", {{"QUARN_A3_ROOT", r}, {"CODEX_HOME", r}}, "a3_compiled_source_sha_missing"},
        {"inside, with odd separators",
         {{"QUARN_A3_ROOT", r + "/"}, {"CODEX_HOME", r + "//./home/.codex"}},
         "a3_compiled_source_sha_missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto receipt = run_checks(c.vars);
        EXPECT_EQ(receipt["failure_class"], c.failure_class);
        EXPECT_EQ(receipt["status"], "fail");
    }
}

// Passing the folder checks leaves two folders: CODEX_HOME, created with its parents and left
// empty, and quarn-cache directly below the root.
TEST_F(A3Fixture, PassingChecksCreateTheFolders) {
    const fs::path codex = root() / "nested" / "codex-home";
    auto receipt = run_checks({{"QUARN_A3_ROOT", root().string()},
                               {"CODEX_HOME", codex.string()},
                               {"QUARN_A3_SOURCE_SHA", " abc "},
                               {"QUARN_A3_CODEX_SHA256", "c0de"}});
    EXPECT_EQ(receipt["failure_class"], "a3_compiled_source_sha_missing");
    EXPECT_EQ(receipt["compiled_source_sha"], "unknown");
    EXPECT_EQ(receipt["isolated"], false);
    // The blanks are kept: a value is checked for being blank but not trimmed.
    EXPECT_EQ(receipt["source_sha"], " abc ");
    EXPECT_EQ(receipt["codex_sha256"], "c0de");
    EXPECT_TRUE(fs::is_directory(codex));
    EXPECT_TRUE(fs::is_empty(codex));
    EXPECT_TRUE(fs::is_directory(root() / "quarn-cache"));
}

// A plain file takes the name of the cache folder while CODEX_HOME can still be created. The class
// reported shows that the cache folder is made before the compiled revision is checked.
TEST_F(A3Fixture, CacheFolderThatCannotBeCreated) {
    fs::create_directories(root());
    testkit::write_file(root() / "quarn-cache", "");
    auto receipt = run_checks({{"QUARN_A3_ROOT", root().string()}, {"CODEX_HOME", (root() / "codex").string()}});
    EXPECT_EQ(receipt["failure_class"], "a3_cache_root_create");
}

// A blank output path counts as none. The whole home is walked, so a receipt written to some other
// place in it would be found; folders do not count.
TEST_F(A3Fixture, WithoutOutputNothingIsWritten) {
    Env vars = {{"QUARN_A3_ACCEPTANCE", "true"}, {"QUARN_A3_OUTPUT", " "}};
    auto output = drive({"--quarn-a3-fixture"}, vars);
    EXPECT_EQ(output.exit_code, 0);
    std::vector<fs::path> entries;
    for (const auto& entry : fs::recursive_directory_iterator(m_home.root()))
        if (entry.is_regular_file()) entries.push_back(entry.path());
    EXPECT_THAT(entries, ::testing::IsEmpty());
}

TEST_F(A3Fixture, ExistingReceiptIsReplacedWhole) {
    fs::create_directories(output_path().parent_path());
    // Longer than the new receipt, so writing over it in place without truncation would leave old
    // characters at the end.
    testkit::write_file(output_path(), std::string(10000, 'z'));
    run_checks({});
    std::string text = testkit::read_file(output_path());
    EXPECT_THAT(text, ::testing::StartsWith("{\"schema\":\"quarn-a3-native-v1\""));
    // The receipt's own text has no z, so a single hit would mean old content.
    EXPECT_EQ(text.find('z'), std::string::npos);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(output_path().parent_path()))
        names.push_back(entry.path().filename().string());
    // One exact name also rules out a temporary file left beside the receipt.
    EXPECT_THAT(names, ::testing::ElementsAre("receipt.json"));
}

// Works on the text of the paths, so they need not exist. Whole components are compared, which
// keeps "/rx/codex" out of "/r" although the characters match. The root counts as inside itself,
// and a relative path is not inside an absolute root.
TEST(A3Isolation, ComponentWiseComparison) {
    using history::a3_acceptance::is_inside;
    struct Case {
        const char* path;
        const char* root;
        bool inside;
    };
    // Both sides are resolved: "/r/a/../../r2" becomes "/r2" and is outside, "/r/a/../b" becomes
    // "/r/b" and is inside, and the root "/x/../r" becomes "/r". A ".." at the top stays at the
    // top, so "/../r/a" is "/r/a".
    const Case cases[] = {
        {"/r", "/r", true},
        {"/r/codex", "/r", true},
        {"/r/codex", "/r/", true},
        {"/r//./codex", "/r", true},
        {"/rx/codex", "/r", false},
        {"/other", "/r", false},
        {"", "/r", false},
        {"r/codex", "/r", false},
        {"./r/a", "./r", true},
        {"/", "/r", false},
        {"/r", "/r/codex", false},
        // ".." is resolved before comparing: an escape is not inside, a step back within the root is.
        {"/r/../escape", "/r", false},
        {"/r/..", "/r", false},
        {"/r/a/../../r2", "/r", false},
        {"/r/a/../b", "/r", true},
        {"/r/codex", "/x/../r", true},
        {"/../r/a", "/r", true},
        {"./r/../../r/a", "./r", false},
        {"./r/a/..", "./r", true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_inside(c.path, c.root), c.inside) << c.path << " in " << c.root;
}
