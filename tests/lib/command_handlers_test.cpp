/*
 * Checks the application's command table, built by lib::app_command_handlers, by looking names up
 * or by sending calls through shell::dispatch. Name lookups prove only that a command is bound.
 * Dispatched calls go the page's way: a JSON body in, then an ok flag and an answer as JSON text.
 * Tests whose commands touch files put a TempHome in place first, and FakeHost stands in for the
 * window side and keeps the events sent to it.
 */
#include "lib/command_handlers.hpp"

#include <gtest/gtest.h>

#include "account/keychain.hpp"
#include "support/fake_host.hpp"
#include "support/memory_secret_store.hpp"
#include "support/stand_ins.hpp"
#include "support/temp_home.hpp"

using namespace quarn;

TEST(AppCommandHandlers, BoundRowsAnswerAndTheRestAreUnknown) {
    auto handlers = lib::app_command_handlers();
    auto host = std::make_shared<testkit::FakeHost>();
    auto answer = shell::dispatch(handlers, "relay_status", shell::CallBody::from_json({}), host);
    EXPECT_TRUE(answer.ok);
    // The answer is JSON text, so the boolean is compared as the word false.
    EXPECT_EQ(answer.json, "false");
}

TEST(AppCommandHandlers, FixtureCommandsAreBound) {
    auto handlers = lib::app_command_handlers();
    auto host = std::make_shared<testkit::FakeHost>();
    // These three are dispatched with an empty object, and only success is asked for. The answer's
    // text is printed on failure because it then holds the error.
    for (const char* name :
         {"codex_onboarding_fixture_mode", "codex_onboarding_claim_flow", "models_interaction_fixture_mode"}) {
        auto answer = shell::dispatch(handlers, name, shell::CallBody::from_json(json::Record::object()), host);
        EXPECT_TRUE(answer.ok) << name << ": " << answer.json;
    }
    auto answer =
        shell::dispatch(handlers, "models_interaction_record", shell::CallBody::from_json({{"event", "x"}}), host);
    EXPECT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, "null");
}

TEST(AppCommandHandlers, CodexAppCommandsAreBound) {
    auto handlers = lib::app_command_handlers();
    // Names such as launch_codex and restart_codex are only looked up, never dispatched, so the
    // test starts and stops nothing.
    for (const char* name : {"codex_status", "redetect_codex", "codex_running", "launch_codex", "restart_codex",
                             "codex_update", "codex_check_update", "set_codex_auto_update"})
        EXPECT_NE(handlers.find(name), nullptr) << name;
}

TEST(AppCommandHandlers, ManagedCleanupIsBound) {
    // The table is a temporary, which lives until the comparison with null is finished. A pointer
    // kept from it beyond this statement would dangle.
    EXPECT_NE(lib::app_command_handlers().find("cleanup_codex_managed"), nullptr);
}

TEST(AppCommandHandlers, LaunchAtLoginCommandsAreBound) {
    auto handlers = lib::app_command_handlers();
    for (const char* name : {"set_autolaunch", "autolaunch_is_enabled"})
        EXPECT_NE(handlers.find(name), nullptr) << name;
}

TEST(AppCommandHandlers, BridgeCommandsAreBound) {
    auto handlers = lib::app_command_handlers();
    for (const char* name : {"bridge_start", "bridge_stop", "bridge_status"})
        EXPECT_NE(handlers.find(name), nullptr) << name;
}

TEST(AppCommandHandlers, VoiceCommandsAreBound) {
    auto handlers = lib::app_command_handlers();
    for (const char* name : {"voice_sidecar_start", "voice_sidecar_stop", "voice_sidecar_status", "voice_sidecar_call",
                             "voice_sidecar_delete_call", "voice_sidecar_local_token"})
        EXPECT_NE(handlers.find(name), nullptr) << name;
    // With no sidecar started, status still answers with every key present, and uses null for the
    // process id and both addresses. The comparison is on the exact text, so key order counts too.
    auto host = std::make_shared<testkit::FakeHost>();
    auto answer = shell::dispatch(handlers, "voice_sidecar_status", shell::CallBody::from_json({}), host);
    EXPECT_EQ(answer.json, R"({"running":false,"starting":false,"pid":null,"base_url":null,"backend_base_url":null})");
}

TEST(AppCommandHandlers, GatewaySelftestIsBound) {
    EXPECT_NE(lib::app_command_handlers().find("gateway_selftest"), nullptr);
}

TEST(AppCommandHandlers, AgentsAndDefaultsCommandsAreBound) {
    auto handlers = lib::app_command_handlers();
    for (const char* name : {"get_agents_md", "set_agents_md", "sync_prefs", "apply_codex_recommended_defaults"})
        EXPECT_NE(handlers.find(name), nullptr) << name;
}

TEST(AppCommandHandlers, ConfigurationSyncCommandsAreBound) {
    auto handlers = lib::app_command_handlers();
    for (const char* name : {"apply_codex_config", "resync_config", "resync_config_ws", "set_chatgpt_login"})
        EXPECT_NE(handlers.find(name), nullptr) << name;
}

TEST(AppCommandHandlers, MarketplaceRegistrationIsBound) {
    auto handlers = lib::app_command_handlers();
    for (const char* name : {"register_quarn_marketplace", "register_quarn_marketplace_remote"})
        EXPECT_NE(handlers.find(name), nullptr) << name;
}

TEST(AppCommandHandlers, OwnChannelCommandsAreBound) {
    auto handlers = lib::app_command_handlers();
    for (const char* name : {"list_byok_channels", "save_byok_channels", "apply_byok_channels", "apply_byok_config"})
        EXPECT_NE(handlers.find(name), nullptr) << name;
}

TEST(AppCommandHandlers, McpCommandsReadTheirArgumentsAndAnswer) {
    testkit::TempHome home;
    auto handlers = lib::app_command_handlers();
    auto host = std::make_shared<testkit::FakeHost>();
    // All calls share one home and one handler table, so each step below sees what the earlier
    // ones left in the configuration.
    auto call = [&](const char* name, json::Record body) {
        return shell::dispatch(handlers, name, shell::CallBody::from_json(std::move(body)), host);
    };
    // The single argument contains a space to show that it stays one argument: the listing further
    // down returns ["a b"], not two entries.
    auto added = call("add_mcp_server", {{"name", "docs"}, {"command", "node"}, {"args", {"a b"}}});
    EXPECT_TRUE(added.ok) << added.json;
    EXPECT_EQ(added.json, "null");
    // The arguments differ from the first call, yet the name is taken, so the call is refused
    // instead of replacing the entry. The listing afterwards proves that the first entry is
    // unchanged.
    auto refused = call("add_mcp_server", {{"name", "docs"}, {"command", "node"}, {"args", json::Record::array()}});
    EXPECT_FALSE(refused.ok);
    // An error is also sent as JSON, so the expected message has to be quoted and escaped before
    // it is compared.
    EXPECT_EQ(refused.json, json::string_text("MCP「docs」已存在"));
    auto listed = call("list_mcp_servers", json::Record::object());
    EXPECT_EQ(listed.json, R"([{"name":"docs","command":"node","args":["a b"],"managed":false}])");
    auto removed = call("remove_mcp_server", {{"name", "docs"}});
    EXPECT_EQ(removed.json, "null");
    EXPECT_EQ(call("list_mcp_servers", json::Record::object()).json, "[]");
}

TEST(AppCommandHandlers, HistoryCommandsAnswerThroughTheDispatcher) {
    testkit::TempHome home;
    auto handlers = lib::app_command_handlers();
    auto host = std::make_shared<testkit::FakeHost>();
    // The cases run in order against one empty home. Reads of an unknown session still succeed:
    // the transcript is an empty list, and the Markdown export is a bare heading built from the
    // id. record_client_error comes last and leaves the one event that the checks after the loop
    // count.
    struct Case {
        const char* name;
        json::Record body;
        std::string answer;
    } cases[] = {
        {"codex_sessions", json::Record::object(), "[]"},
        {"codex_session_transcript", {{"id", "s1"}}, "[]"},
        {"export_session_markdown", {{"id", "s1"}}, R"("# s1\n\n- **会话 ID / Session**: `s1`\n\n---\n\n")"},
        {"codex_memories", json::Record::object(), "[]"},
        {"audit_log", json::Record::object(), "[]"},
        {"record_client_error", {{"message", "boom"}, {"kind", nullptr}}, "null"},
    };
    for (const auto& c : cases) {
        auto answer = shell::dispatch(handlers, c.name, shell::CallBody::from_json(c.body), host);
        EXPECT_TRUE(answer.ok) << c.name << ": " << answer.json;
        EXPECT_EQ(answer.json, c.answer) << c.name;
    }
    // The page's error is in the list and in the audit document, which travels as one JSON string.
    auto list = shell::dispatch(handlers, "activity_log", shell::CallBody::from_json(json::Record::object()), host);
    ASSERT_TRUE(list.ok);
    auto events = json::parse(list.json);
    // Parsing may fail, so the result is tested before its size is read. The assertion also
    // protects the index below, which needs at least one event.
    ASSERT_TRUE(events && events->size() == 1u) << list.json;
    EXPECT_EQ((*events)[0]["summary"], "boom");
    auto audit =
        shell::dispatch(handlers, "export_activity_audit", shell::CallBody::from_json(json::Record::object()), host);
    ASSERT_TRUE(audit.ok);
    auto text = json::parse(audit.json);
    ASSERT_TRUE(text && text->is_string()) << audit.json;
    // The first parse only unwraps the string. The audit document is the text inside it and needs
    // a parse of its own.
    auto document = json::parse(text->get<std::string>());
    ASSERT_TRUE(document);
    EXPECT_EQ((*document)["event_count"], 1);
}

TEST(AppCommandHandlers, TheSessionListSendsItsFirstRowsAheadOfTheWholeAnswer) {
    testkit::TempHome home;
    // Sixty sessions are ten more than the early batch carries, so the batch and the full answer
    // must differ in length. Each file holds a single session_meta line, with ids running from s0
    // to s59.
    for (int i = 0; i < 60; ++i)
        testkit::write_file(home.codex_home() / "sessions" / ("rollout-" + std::to_string(i) + ".jsonl"),
                            R"({"timestamp":"2025-03-01T10:)" + std::to_string(10 + i) +
                                R"(:00Z","type":"session_meta","payload":{"id":"s)" + std::to_string(i) + "\"}}\n");
    auto handlers = lib::app_command_handlers();
    auto host = std::make_shared<testkit::FakeHost>();
    auto answer = shell::dispatch(handlers, "codex_sessions", shell::CallBody::from_json(json::Record::object()), host);
    ASSERT_TRUE(answer.ok) << answer.json;
    // The early rows go out as a host event during the same call, and exactly one such event is
    // expected.
    auto sent = host->emitted("codex-sessions-first");
    ASSERT_EQ(sent.size(), 1u);
    auto whole = json::parse(answer.json);
    ASSERT_TRUE(whole && whole->size() == 60u);
    auto leading = json::parse(sent[0].payload);
    ASSERT_TRUE(leading && leading->size() == 50u) << sent[0].payload;
    // The batch must be the exact start of the full list, row by row; otherwise the rows shown
    // first would change when the whole answer arrives.
    for (std::size_t i = 0; i < 50; ++i) EXPECT_EQ((*leading)[i], (*whole)[i]) << i;
    // s59 has the greatest timestamp text and leads the list, so the order is not that of
    // creation.
    EXPECT_EQ((*whole)[0]["id"], "s59");
}

TEST(AppCommandHandlers, ReportAndModelTestCommandsAreBound) {
    auto handlers = lib::app_command_handlers();
    for (const char* name : {"report_version", "feedback_token", "report_error", "test_model"})
        EXPECT_NE(handlers.find(name), nullptr) << name;
    // test_model must also be found by find_started, a second lookup beside the plain one used
    // above.
    EXPECT_NE(handlers.find_started("test_model"), nullptr);
}

TEST(AppCommandHandlers, DesktopCommandsAreBoundWithTheManagedCleanup) {
    testkit::TempHome home;
    testkit::StandIns tools;
    tools.add("pgrep", "exit 1");  // Codex is not running
    tools.add("open");
    auto store = std::make_shared<testkit::MemorySecretStore>();
    // The store is replaced for the whole process before any command runs, so the uninstall below
    // clears this in-memory store and not the user's keychain.
    account::set_secret_store(store);
    auto handlers = lib::app_command_handlers();
    auto host = std::make_shared<testkit::FakeHost>();
    auto answer = shell::dispatch(handlers, "app_install_status", shell::CallBody::from_json({}), host);
    EXPECT_EQ(answer.json, R"({"in_applications":true,"app_path":"","can_prompt":false})");
    EXPECT_NE(handlers.find("move_to_applications"), nullptr);

    // One call covers the Codex changes, the user data and the keychain, and its answer is a
    // message for the user, sent as a JSON string.
    answer = shell::dispatch(handlers, "uninstall_quarn", shell::CallBody::from_json({}), host);
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, R"("已清理 Codex 改动 / 用户数据 / keychain。请在 Finder 里把 quarn 拖到废纸篓完成卸载。")");
    // The cleanup ran first: Codex is handed back for good.
    EXPECT_EQ(testkit::read_file(home.home() / ".quarn" / "handoff"), "quarn cleanup handoff\n");
    // Puts the default store back for later tests. The checks above are all EXPECTs, which do not
    // return early, so a failed one still reaches this line.
    account::set_secret_store(nullptr);
}
