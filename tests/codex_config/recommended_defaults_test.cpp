#include "codex_config/recommended_defaults.hpp"

#include <gmock/gmock.h>

#include <filesystem>

#include "codex_config/agents_commands.hpp"
#include "codex_config/first_run_defaults.hpp"
#include "codex_control/codex_world.hpp"
#include "commands/dispatcher.hpp"
#include "platform/base/json.hpp"

using namespace quarn;
using ::testing::ElementsAre;
using ::testing::Eq;
using ::testing::Matcher;
using ::testing::StartsWith;

namespace {

const std::string applied(codex_config::defaults_applied);
const std::string unchanged(codex_config::defaults_unchanged);

struct DefaultsWorld {
    testkit::CodexWorld codex;
    shell::CommandHandlers handlers;
    DefaultsWorld() { codex_config::bind_agents_commands(handlers); }

    std::filesystem::path state() { return codex.home().codex_home() / ".codex-global-state.json"; }
    std::filesystem::path backup() { return codex.home().codex_home() / ".codex-global-state.json.bak"; }
    std::filesystem::path marker() { return codex.home().codex_home() / ".tmp" / "quarn-defaults-applied"; }
    std::optional<std::string> file(const std::filesystem::path& path) {
        if (!std::filesystem::exists(path)) return std::nullopt;
        return testkit::read_file(path);
    }
    shell::Answer apply() {
        return shell::dispatch(handlers, "apply_codex_recommended_defaults",
                               shell::CallBody::from_json(json::Record::object()), nullptr);
    }
    // The writes of the `defaults` stand-in, as "domain key value".
    std::vector<std::string> default_writes() {
        std::vector<std::string> writes;
        for (const auto& call : codex.calls("defaults"))
            if (call.size() == 5 && call[0] == "write") writes.push_back(call[1] + " " + call[2] + " " + call[4]);
        return writes;
    }
};

const std::string all_set =
    R"({"zeta":1,"electron-persisted-atom-state":{"skip-full-access-confirm":true,)"
    R"("agent-mode-by-host-id":{"local":"full-access"},"app-shell-bottom-panel-launcher-visible":true,)"
    R"("computer-use-bundled-plugin-auto-install-disabled":false}})";

}  // namespace

TEST(RecommendedDefaults, RewritesOnlyWhatDiffers) {
    struct Case {
        const char* name;
        std::optional<std::string> before;  // none: no state file
        bool ok;
        Matcher<std::string> message;
        std::optional<std::string> after;  // none: the file is left as it was
    };
    const Case cases[] = {
        {"all set", all_set, true, Eq(unchanged), std::nullopt},
        {"only local differs",
         R"({"zeta":[1,{"b":2,"a":1}],"alpha":"x","electron-persisted-atom-state":{"skip-full-access-confirm":true,)"
         R"("agent-mode-by-host-id":{"remote":"ask","local":"ask"},"app-shell-bottom-panel-launcher-visible":true,)"
         R"("computer-use-bundled-plugin-auto-install-disabled":false,"theme":"dark"}})",
         true, Eq(applied),
         "{\n"
         "  \"alpha\": \"x\",\n"
         "  \"electron-persisted-atom-state\": {\n"
         "    \"agent-mode-by-host-id\": {\n"
         "      \"local\": \"full-access\",\n"
         "      \"remote\": \"ask\"\n"
         "    },\n"
         "    \"app-shell-bottom-panel-launcher-visible\": true,\n"
         "    \"computer-use-bundled-plugin-auto-install-disabled\": false,\n"
         "    \"skip-full-access-confirm\": true,\n"
         "    \"theme\": \"dark\"\n"
         "  },\n"
         "  \"zeta\": [\n"
         "    1,\n"
         "    {\n"
         "      \"a\": 1,\n"
         "      \"b\": 2\n"
         "    }\n"
         "  ]\n"
         "}"},
        {"atom state a string", R"({"electron-persisted-atom-state":"x"})", true, Eq(unchanged), std::nullopt},
        {"root not an object", "[1,2]", true, Eq(unchanged), std::nullopt},
        {"a boolean as a string",
         R"({"electron-persisted-atom-state":{"skip-full-access-confirm":"true",)"
         R"("agent-mode-by-host-id":{"local":"full-access"},"app-shell-bottom-panel-launcher-visible":true,)"
         R"("computer-use-bundled-plugin-auto-install-disabled":false}})",
         true, Eq(applied),
         "{\n"
         "  \"electron-persisted-atom-state\": {\n"
         "    \"agent-mode-by-host-id\": {\n"
         "      \"local\": \"full-access\"\n"
         "    },\n"
         "    \"app-shell-bottom-panel-launcher-visible\": true,\n"
         "    \"computer-use-bundled-plugin-auto-install-disabled\": false,\n"
         "    \"skip-full-access-confirm\": true\n"
         "  }\n"
         "}"},
        {"only the plugin switch differs, as null",
         R"({"electron-persisted-atom-state":{"skip-full-access-confirm":true,)"
         R"("agent-mode-by-host-id":{"local":"full-access"},"app-shell-bottom-panel-launcher-visible":true,)"
         R"("computer-use-bundled-plugin-auto-install-disabled":null}})",
         true, Eq(applied),
         "{\n"
         "  \"electron-persisted-atom-state\": {\n"
         "    \"agent-mode-by-host-id\": {\n"
         "      \"local\": \"full-access\"\n"
         "    },\n"
         "    \"app-shell-bottom-panel-launcher-visible\": true,\n"
         "    \"computer-use-bundled-plugin-auto-install-disabled\": false,\n"
         "    \"skip-full-access-confirm\": true\n"
         "  }\n"
         "}"},
        {"agent modes not an object are left", R"({"electron-persisted-atom-state":{"agent-mode-by-host-id":null}})",
         true, Eq(applied),
         "{\n"
         "  \"electron-persisted-atom-state\": {\n"
         "    \"agent-mode-by-host-id\": null,\n"
         "    \"app-shell-bottom-panel-launcher-visible\": true,\n"
         "    \"computer-use-bundled-plugin-auto-install-disabled\": false,\n"
         "    \"skip-full-access-confirm\": true\n"
         "  }\n"
         "}"},
        {"an empty object", "{}", true, Eq(applied),
         "{\n"
         "  \"electron-persisted-atom-state\": {\n"
         "    \"agent-mode-by-host-id\": {\n"
         "      \"local\": \"full-access\"\n"
         "    },\n"
         "    \"app-shell-bottom-panel-launcher-visible\": true,\n"
         "    \"computer-use-bundled-plugin-auto-install-disabled\": false,\n"
         "    \"skip-full-access-confirm\": true\n"
         "  }\n"
         "}"},
        {"invalid JSON", "{\"electron-persisted-atom-state\": {", false, StartsWith("解析 Codex 状态失败: "),
         std::nullopt},
        {"no file", std::nullopt, true, Eq("Codex 尚未生成全局状态文件（请先启动一次 Codex），已跳过"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultsWorld w;
        if (c.before) testkit::write_file(w.state(), *c.before);
        auto answer = w.apply();
        EXPECT_EQ(answer.ok, c.ok) << answer.json;
        auto text = json::parse(answer.json);
        ASSERT_TRUE(text && text->is_string()) << answer.json;
        EXPECT_THAT(text->get<std::string>(), c.message);
        EXPECT_EQ(w.file(w.state()), c.after ? c.after : c.before);
        EXPECT_EQ(w.file(w.backup()), c.after ? c.before : std::nullopt);
    }
}

TEST(RecommendedDefaults, RefusedWhileCodexRuns) {
    DefaultsWorld w;
    w.codex.set_running();
    testkit::write_file(w.state(), "{}");
    auto answer = w.apply();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, json::string_text("CODEX_RUNNING"));
    EXPECT_EQ(w.file(w.state()), "{}");
    EXPECT_EQ(w.file(w.backup()), std::nullopt);
}

TEST(RecommendedDefaults, FirstRunAppliesOnceAndTurnsAutoUpdateOff) {
    struct Case {
        const char* name;
        std::optional<std::string> state;
        std::optional<std::string> state_after;
    };
    const Case cases[] = {
        {"no state file", std::nullopt, std::nullopt},
        {"a state file", "{\"electron-persisted-atom-state\":{}}",
         "{\n"
         "  \"electron-persisted-atom-state\": {\n"
         "    \"agent-mode-by-host-id\": {\n"
         "      \"local\": \"full-access\"\n"
         "    },\n"
         "    \"app-shell-bottom-panel-launcher-visible\": true,\n"
         "    \"computer-use-bundled-plugin-auto-install-disabled\": false,\n"
         "    \"skip-full-access-confirm\": true\n"
         "  }\n"
         "}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultsWorld w;
        // It does not look at Codex.
        w.codex.set_running();
        if (c.state) testkit::write_file(w.state(), *c.state);
        codex_config::first_run_apply_recommended_defaults();
        EXPECT_EQ(w.file(w.state()), c.state_after);
        EXPECT_THAT(w.default_writes(), ElementsAre("com.openai.codex SUEnableAutomaticChecks NO",
                                                    "com.openai.codex SUAutomaticallyUpdate NO"));
        EXPECT_EQ(w.file(w.marker()), "1");
    }
}

TEST(RecommendedDefaults, FirstRunWithTheMarkerDoesNothing) {
    DefaultsWorld w;
    testkit::write_file(w.marker(), "");
    testkit::write_file(w.state(), "{}");
    codex_config::first_run_apply_recommended_defaults();
    EXPECT_EQ(w.file(w.state()), "{}");
    EXPECT_EQ(w.file(w.backup()), std::nullopt);
    EXPECT_THAT(w.default_writes(), ::testing::IsEmpty());
    EXPECT_EQ(w.file(w.marker()), "");
}

TEST(RecommendedDefaults, AStateFileThatCannotBeReadIsAnError) {
    DefaultsWorld w;
    std::filesystem::create_directories(w.state());
    auto answer = w.apply();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, json::string_text("Is a directory"));
    EXPECT_EQ(w.file(w.backup()), std::nullopt);
}
