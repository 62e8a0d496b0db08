/*
 * Checks how a models interaction run finds its mode and launch values, and which events it
 * appends to a JSON Lines receipt under the home folder. Each test sets environment variables and
 * launch arguments first, then calls the recording functions directly or goes through the command
 * dispatcher. It then reads the receipt back, or checks that nothing was created. Variables and
 * arguments are shared state that is read at call time, so they must be in place before the call
 * under test.
 */
#include "history/models_interaction.hpp"

#include <gmock/gmock.h>

#include <filesystem>

#include "history/compiled_source.hpp"
#include "platform/base/launch_args.hpp"
#include "support/fake_host.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::history;

namespace {

// SetUp clears these before each test. A variable that a new test sets belongs here too, or a
// value from outside the test could decide its result.
constexpr const char* all_variables[] = {
    "QUARN_MODELS_INTERACTION_MODE",
    "QUARN_MODELS_INTERACTION_VERSION",
    "QUARN_MODELS_INTERACTION_CANDIDATE_SOURCE_SHA",
    "QUARN_MODELS_INTERACTION_SOURCE_SHA",
    "QUARN_MODELS_INTERACTION_ARTIFACT_SHA256",
};

class ModelsInteraction : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : all_variables) m_home.env().unset(name);
        // Launch arguments are held outside the fixture object, so a list stored by an earlier
        // test would otherwise still be in force here.
        set_launch_args({});
    }

    std::filesystem::path receipt_folder() const { return m_home.home() / "quarn" / "controlled-ui"; }
    std::filesystem::path receipt_path() const { return receipt_folder() / "models-interaction-v1.jsonl"; }

    // Parses the receipt line by line, in file order. A line that does not parse fails the test
    // and is left out, so later size checks see a shorter list. EXPECT is used because the ASSERT
    // macros need a function returning void.
    std::vector<json::Record> receipts() const {
        std::vector<json::Record> records;
        for (const std::string& line : testkit::read_lines(receipt_path())) {
            auto parsed = json::parse_strict_ordered(line);
            EXPECT_TRUE(parsed) << line;
            if (parsed) records.push_back(*parsed);
        }
        return records;
    }

    // Takes the path a caller of the command would take, through dispatch by name with a JSON
    // body. The default body is an empty object, which is enough for the mode query.
    shell::Answer call(std::string_view command, json::Record body = json::Record::object()) {
        return shell::dispatch(m_handlers, command, shell::CallBody::from_json(std::move(body)), m_host);
    }

    testkit::TempHome m_home;
    // GoogleTest builds a new fixture object for each test, so the handlers are bound afresh and
    // no test sees another's table.
    shell::CommandHandlers m_handlers = [] {
        shell::CommandHandlers handlers;
        history::bind_fixture_commands(handlers);
        return handlers;
    }();
    std::shared_ptr<testkit::FakeHost> m_host = std::make_shared<testkit::FakeHost>();
};

}  // namespace

TEST_F(ModelsInteraction, ModeFromVariableOrFirstArgument) {
    // In `variable`, nullopt means unset while "" means set but empty. The two differ: an empty
    // variable still hides the argument, an unset one does not.
    struct Case {
        const char* name;
        std::optional<std::string> variable;
        std::vector<std::string> args;
        std::optional<std::string> mode;
    };
    // A readable variable settles the matter even when its value is no mode; only an unset or
    // non-UTF-8 one lets the arguments speak. Among the arguments the first readable one decides,
    // so "other" blocks the "control" after it, while the one ending in a lone \xc3 byte is passed
    // over. The match is case-sensitive after trimming.
    const Case cases[] = {
        {"nothing", std::nullopt, {}, std::nullopt},
        {"variable trimmed", "  control  ", {}, "control"},
        {"capitalised variable is no mode, argument ignored",
         "Mutation",
         {"--quarn-models-interaction=mutation"},
         std::nullopt},
        {"empty variable is no mode, argument ignored", "", {"--quarn-models-interaction=mutation"}, std::nullopt},
        {"variable not UTF-8 falls back to the argument",
         "\xffmutation",
         {"--quarn-models-interaction=control"},
         "control"},
        {"argument", std::nullopt, {"--quarn-models-interaction= mutation"}, "mutation"},
        {"only the first argument counts",
         std::nullopt,
         {"--quarn-models-interaction=other", "--quarn-models-interaction=control"},
         std::nullopt},
        {"non-UTF-8 argument skipped",
         std::nullopt,
         {"--quarn-models-interaction=\xc3", "--quarn-models-interaction=control"},
         "control"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.variable)
            m_home.env().set("QUARN_MODELS_INTERACTION_MODE", *c.variable);
        else
            m_home.env().unset("QUARN_MODELS_INTERACTION_MODE");
        set_launch_args(c.args);
        EXPECT_EQ(models_interaction_acceptance_mode(), c.mode);
        // The answer is JSON text, so a mode arrives with its quotes, as "\"control\"", and no
        // mode as null.
        EXPECT_EQ(call("models_interaction_fixture_mode").json, c.mode ? "\"" + *c.mode + "\"" : "null");
    }
}

TEST_F(ModelsInteraction, CandidateVersionUsesTheFirstUsableSource) {
    struct Case {
        const char* name;
        std::optional<std::string> variable;
        std::vector<std::string> args;
        std::string version;
    };
    // Blankness is tested on the trimmed value, but the value is returned untrimmed, hence " 26.1
    // " with both spaces. A blank variable yields to the argument; a blank first argument does not
    // yield to the second, so the "=2" is never used.
    const Case cases[] = {
        {"neither", std::nullopt, {}, "unknown"},
        {"blank variable, argument with a value", "   ", {"--quarn-models-interaction-version=1.2.3"}, "1.2.3"},
        {"variable kept with its blanks", " 26.1 ", {"--quarn-models-interaction-version=9"}, " 26.1 "},
        {"argument kept with its blanks", std::nullopt, {"--quarn-models-interaction-version= 7 "}, " 7 "},
        {"blank first argument is not passed over",
         std::nullopt,
         {"--quarn-models-interaction-version= ", "--quarn-models-interaction-version=2"},
         "unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one environment. Without the unset branch, " 26.1 " from the third case
        // would still win in the fourth, which expects " 7 ".
        if (c.variable)
            m_home.env().set("QUARN_MODELS_INTERACTION_VERSION", *c.variable);
        else
            m_home.env().unset("QUARN_MODELS_INTERACTION_VERSION");
        set_launch_args(c.args);
        EXPECT_EQ(models_interaction_candidate_version(), c.version);
    }
}

TEST_F(ModelsInteraction, ReceiptMembersInOrderWithFallbacks) {
    m_home.env().set("QUARN_MODELS_INTERACTION_MODE", " control ");
    record_models_interaction_event("models-page-ready", std::nullopt, 42, std::nullopt);

    ASSERT_TRUE(std::filesystem::exists(receipt_path()));
    std::string text = testkit::read_file(receipt_path());
    // Comparing the raw text pins the member order, the closing newline and the two kinds of
    // fallback: version and candidate revision become "unknown", while build revision, compiled
    // revision and artifact hash become null.
    EXPECT_EQ(text,
              "{\"schema\":\"quarn-models-native-interaction-v1\",\"platform\":\"macos\",\"mode\":\"control\","
              "\"candidate_version\":\"unknown\",\"candidate_source_sha\":\"unknown\",\"build_source_sha\":null,"
              "\"compiled_source_sha\":null,\"artifact_sha256\":null,\"event\":\"models-page-ready\","
              "\"model\":null,\"elapsed_ms\":42,\"detail\":null}\n");
}

TEST_F(ModelsInteraction, ReceiptCarriesTheLaunchValues) {
    m_home.env().set("QUARN_MODELS_INTERACTION_CANDIDATE_SOURCE_SHA", " cand ");
    m_home.env().set("QUARN_MODELS_INTERACTION_SOURCE_SHA", "   ");
    set_launch_args({"--quarn-models-interaction=mutation", "--quarn-models-interaction-version=3.1",
                     "--quarn-models-interaction-source-sha=build1",
                     "--quarn-models-interaction-artifact-sha256=feed"});
    // This is the largest 64-bit unsigned value. It would come back changed if the elapsed time
    // went through a signed integer or a double on its way to the file.
    record_models_interaction_event("result-event", "gpt-x", 18446744073709551615ULL, std::nullopt);

    auto records = receipts();
    // ASSERT rather than EXPECT, since indexing an empty vector below would be undefined
    // behaviour.
    ASSERT_EQ(records.size(), 1u);
    const json::Record& r = records[0];
    EXPECT_EQ(r["mode"], "mutation");
    EXPECT_EQ(r["candidate_version"], "3.1");
    EXPECT_EQ(r["candidate_source_sha"], " cand ");
    EXPECT_EQ(r["build_source_sha"], "build1");  // a blank variable falls back to the argument
    EXPECT_EQ(r["artifact_sha256"], "feed");
    EXPECT_EQ(r["model"], "gpt-x");
    EXPECT_EQ(r["elapsed_ms"].get<std::uint64_t>(), 18446744073709551615ULL);
}

TEST_F(ModelsInteraction, ModelAndDetailRules) {
    m_home.env().set("QUARN_MODELS_INTERACTION_MODE", "mutation");
    struct Case {
        const char* name;
        std::optional<std::string> model;
        json::Record recorded;
    };
    const Case cases[] = {
        {"trimmed", "  gpt-5  ", "gpt-5"},
        {"inner space", "gpt 5", nullptr},
        {"inner no-break space", "gpt\u00a05", nullptr},
        {"empty", "", nullptr},
        {"blank", " \t ", nullptr},
        {"96 bytes", std::string(96, 'm'), std::string(96, 'm')},
        {"97 bytes", std::string(97, 'm'), nullptr},
        {"none", std::nullopt, nullptr},
    };
    // All cases append to one receipt, so record i belongs to case i.
    for (const Case& c : cases) record_models_interaction_event("model-action-started", c.model, 1, std::nullopt);

    auto records = receipts();
    ASSERT_EQ(records.size(), std::size(cases));  // a rejected model never drops the event
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(records[i]["model"], cases[i].recorded);
    }
}

TEST_F(ModelsInteraction, DetailCutByCharactersNotTrimmed) {
    m_home.env().set("QUARN_MODELS_INTERACTION_MODE", "control");
    std::string wide;
    for (int i = 0; i < 200; ++i) wide += "模";
    record_models_interaction_event("loading-visible", std::nullopt, 0, std::string(200, 'd'));
    record_models_interaction_event("loading-visible", std::nullopt, 0, wide);
    record_models_interaction_event("loading-visible", std::nullopt, 0, "  kept  ");

    auto records = receipts();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]["detail"], std::string(160, 'd'));
    // Each of these characters takes three bytes in UTF-8, so 160 characters are 480 of the 600
    // bytes. A cut at 160 bytes would split the 54th character.
    EXPECT_EQ(records[1]["detail"], wide.substr(0, 160 * 3));
    EXPECT_EQ(records[2]["detail"], "  kept  ");
}

TEST_F(ModelsInteraction, RecordCommandWritesOnlyListedEventsWithElapsed) {
    m_home.env().set("QUARN_MODELS_INTERACTION_MODE", "control");
    // In turn: an event name the command does not accept, a wrong capital, a null elapsed time and
    // a missing one. Each still gets a successful null answer, so a caller cannot tell from it
    // that nothing was written.
    const json::Record ignored[] = {
        {{"event", "probe-command-failed"}, {"elapsedMs", 5}},
        {{"event", "Models-page-ready"}, {"elapsedMs", 5}},
        {{"event", "models-page-ready"}, {"elapsedMs", nullptr}},
        {{"event", "models-page-ready"}},
    };
    for (const json::Record& body : ignored) {
        auto answer = call("models_interaction_record", body);
        EXPECT_TRUE(answer.ok) << answer.json;
        EXPECT_EQ(answer.json, "null");
    }
    EXPECT_FALSE(std::filesystem::exists(receipt_path()));

    auto answer = call("models_interaction_record",
                       {{"event", "interaction-probe"}, {"model", " m1 "}, {"elapsedMs", 1200}, {"detail", "step=1"}});
    EXPECT_EQ(answer.json, "null");
    // With no detail in the body, the receipt still has the member, set to null.
    answer = call("models_interaction_record", {{"event", "result-event"}, {"model", "m2"}, {"elapsedMs", 7}});
    EXPECT_EQ(answer.json, "null");

    auto records = receipts();
    ASSERT_EQ(records.size(), 2u);  // two lines, in recording order
    EXPECT_EQ(records[0]["event"], "interaction-probe");
    EXPECT_EQ(records[0]["model"], "m1");
    EXPECT_EQ(records[0]["elapsed_ms"], 1200);
    EXPECT_EQ(records[0]["detail"], "step=1");
    EXPECT_EQ(records[1]["event"], "result-event");
    EXPECT_EQ(records[1]["detail"], nullptr);
}

TEST_F(ModelsInteraction, NoModeTouchesNothing) {
    set_launch_args({"--quarn-models-interaction=nope"});
    EXPECT_EQ(call("models_interaction_fixture_mode").json, "null");
    // Event and elapsed time are both valid here, so only the missing mode can hold back the
    // write.
    EXPECT_EQ(call("models_interaction_record", {{"event", "models-page-ready"}, {"elapsedMs", 1}}).json, "null");
    record_models_interaction_event("models-app-started", std::nullopt, 0, "x");
    // Looks for the outer folder, not just the receipt, so creating folders before checking the
    // mode would fail too.
    EXPECT_FALSE(std::filesystem::exists(m_home.home() / "quarn"));
}

// The mode is valid, so the event name alone must stop the write, and before any folder is made.
// This goes past the command and shows that the recording function checks names itself.
TEST_F(ModelsInteraction, UnknownEventInModeWritesNothing) {
    m_home.env().set("QUARN_MODELS_INTERACTION_MODE", "control");
    record_models_interaction_event("models-app-stopped", std::nullopt, 0, std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(m_home.home() / "quarn"));
}

TEST_F(ModelsInteraction, WithoutHomeNothingIsWritten) {
    m_home.env().set("QUARN_MODELS_INTERACTION_MODE", "control");
    // Must follow the fixture's setup, which gives the test its temporary home. The mode stays
    // set, so the missing HOME is the only obstacle.
    m_home.env().unset("HOME");
    record_models_interaction_event("models-page-ready", std::nullopt, 0, std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(m_home.home() / "quarn"));
}

TEST_F(ModelsInteraction, StandardBuildCarriesNoCompiledRevision) {
    // Stops the test at once in a build that has a revision compiled in, where the "unknown" and
    // null expected below would not hold.
    ASSERT_EQ(compiled_source_sha(), std::nullopt) << "these expectations hold for a build without a revision";
    EXPECT_EQ(models_app_started_detail("0.7.2035"), "package_version=0.7.2035;compiled_source_sha=unknown");

    m_home.env().set("QUARN_MODELS_INTERACTION_MODE", "mutation");
    record_models_interaction_event("models-app-started", std::nullopt, 0, models_app_started_detail("0.7.2035"));
    auto records = receipts();
    ASSERT_EQ(records.size(), 1u);
    // The same absent revision shows up in two forms: null as a receipt member, the word "unknown"
    // inside the detail text.
    EXPECT_EQ(records[0]["compiled_source_sha"], nullptr);
    EXPECT_EQ(records[0]["detail"], "package_version=0.7.2035;compiled_source_sha=unknown");
}
