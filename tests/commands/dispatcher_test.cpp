#include "commands/dispatcher.hpp"

#include <gmock/gmock.h>

#include "platform/thread.hpp"

#include <atomic>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "commands/relay_state.hpp"
#include "support/fake_host.hpp"

using namespace quarn;
using namespace quarn::shell;
using quarn::testkit::FakeHost;
using ::testing::HasSubstr;

namespace {

// An independent copy of the command table: name, takes the app handle, arguments in reading order
// (type after a colon; none means text), delivery, event.
struct Row {
    const char* name;
    bool app;
    const char* args;
    const char* delivery;
    const char* event;
};

const Row expected_rows[] = {
    {"set_autolaunch", true, "enable:bool", "answer", ""},
    {"autolaunch_is_enabled", true, "", "answer", ""},
    {"app_install_status", false, "", "answer", ""},
    {"move_to_applications", true, "", "answer", ""},
    {"uninstall_quarn", false, "", "answer", ""},
    {"keychain_get", false, "key", "answer", ""},
    {"keychain_set", false, "key value", "answer", ""},
    {"keychain_delete", false, "key", "answer", ""},
    {"save_tokens", false, "access refresh", "answer", ""},
    {"console_auth_url", false, "adminUrl next", "answer", ""},
    {"select_workspace", false, "adminUrl workspaceId remember:bool", "answer", ""},
    {"me_profile", true, "adminUrl reqId", "envelope", "me-profile-result"},
    {"list_workspaces", true, "adminUrl reqId", "envelope", "list-workspaces-result"},
    {"get_chatgpt_login", false, "", "answer", ""},
    {"set_chatgpt_login", false, "enabled:bool", "answer", ""},
    {"chatgpt_policy", true, "adminUrl reqId", "policy", "chatgpt-policy-result"},
    {"clear_handoff", false, "", "answer", ""},
    {"handoff_active", false, "", "answer", ""},
    {"handoff_visible", false, "adminUrl", "answer", ""},
    {"device_identity", false, "", "answer", ""},
    {"get_logged_in_user", true, "reqId", "envelope", "login-status-result"},
    {"org_quota_status", true, "adminUrl", "plain", "org-quota-status"},
    {"apply_codex_config", true, "adminUrl", "plain", "config-applied"},
    {"resync_config", true, "adminUrl reqId", "envelope", "resync-config-result"},
    {"resync_config_ws", false, "adminUrl workspace", "answer", ""},
    {"apply_byok_config", false, "baseUrl apiKey models:list plan", "answer", ""},
    {"apply_byok_channels", false, "channels:channels plan", "answer", ""},
    {"list_byok_channels", false, "plan", "answer", ""},
    {"save_byok_channels", false, "channels:channels plan", "answer", ""},
    {"add_mcp_server", false, "name command args:list", "answer", ""},
    {"remove_mcp_server", false, "name", "answer", ""},
    {"list_mcp_servers", false, "", "answer", ""},
    {"codex_plugins", false, "", "answer", ""},
    {"set_plugin_enabled", false, "plugin enabled:bool", "answer", ""},
    {"share_plugin", false, "adminUrl name source category:opt", "answer", ""},
    {"list_shared_plugins", false, "adminUrl", "answer", ""},
    {"get_agents_md", false, "", "answer", ""},
    {"set_agents_md", false, "content", "answer", ""},
    {"sync_prefs", true, "adminUrl reqId", "envelope", "prefs-sync-result"},
    {"cleanup_codex_managed", false, "", "answer", ""},
    {"install_shared_plugin", false, "source", "answer", ""},
    {"policy_disabled_plugins", false, "adminUrl", "answer", ""},
    {"register_quarn_marketplace", true, "", "answer", ""},
    {"register_quarn_marketplace_remote", false, "adminUrl", "answer", ""},
    {"apply_codex_recommended_defaults", false, "", "answer", ""},
    {"codex_status", false, "", "later", ""},
    {"redetect_codex", false, "", "answer", ""},
    {"codex_running", false, "", "later", ""},
    {"launch_codex", false, "", "answer", ""},
    {"install_codex", true, "", "progress", "codex-install-progress"},
    {"restart_codex", false, "", "silent", ""},
    {"codex_update", false, "", "answer", ""},
    {"codex_check_update", true, "reqId", "update", "codex-update-check-result"},
    {"codex_mirror_update_check", false, "adminUrl", "answer", ""},
    {"codex_download_preflight", false, "", "answer", ""},
    {"set_codex_auto_update", false, "enabled:bool", "answer", ""},
    {"get_codex_workdir", false, "", "answer", ""},
    {"set_codex_workdir", false, "path", "answer", ""},
    {"codex_onboarding_fixture_mode", false, "", "answer", ""},
    {"codex_onboarding_claim_flow", false, "", "answer", ""},
    {"codex_onboarding_record", false, "event elapsedMs:u64", "answer", ""},
    {"voice_sidecar_start", true, "reqId", "voice", "voice-sidecar-result"},
    {"voice_sidecar_stop", true, "reqId", "voice", "voice-sidecar-result"},
    {"voice_sidecar_status", false, "", "answer", ""},
    {"voice_sidecar_call", true, "reqId sdp session:json", "voice", "voice-sidecar-call-result"},
    {"voice_sidecar_delete_call", true, "reqId callId", "voice", "voice-sidecar-call-delete-result"},
    {"voice_sidecar_local_token", false, "", "answer", ""},
    {"bridge_start", false, "", "answer", ""},
    {"bridge_status", false, "", "answer", ""},
    {"bridge_stop", false, "", "answer", ""},
    {"relay_start", false, "", "answer", ""},
    {"relay_stop", false, "", "answer", ""},
    {"relay_status", false, "", "answer", ""},
    {"activity_log", false, "", "answer", ""},
    {"audit_log", false, "", "answer", ""},
    {"export_activity_audit", false, "", "answer", ""},
    {"codex_sessions", true, "", "later", "codex-sessions-first"},
    {"codex_session_transcript", false, "id", "later", ""},
    {"export_session_markdown", false, "id", "later", ""},
    {"codex_memories", false, "", "answer", ""},
    {"gateway_selftest", true, "adminUrl lang", "plain", "selftest-done"},
    {"test_model", true, "adminUrl model", "plain", "model-test-done"},
    {"diagnostic_bundle", true, "adminUrl lang", "plain", "diagnostic-bundle-done"},
    {"report_error", false, "message stack:opt kind:opt", "silent", ""},
    {"record_client_error", false, "message kind:opt", "answer", ""},
    {"report_version", true, "adminUrl reqId", "envelope", "version-report-result"},
    {"feedback_token", true, "adminUrl reqId", "envelope", "feedback-token-result"},
    {"webview_boot_event", false, "stage detail:opt", "answer", ""},
    {"models_interaction_fixture_mode", false, "", "answer", ""},
    {"models_interaction_record", false, "event model:opt elapsedMs:u64 detail:opt", "answer", ""},
};

std::string type_suffix(ArgType type) {
    switch (type) {
        case ArgType::text: return "";
        case ArgType::optional_text: return ":opt";
        case ArgType::optional_u64: return ":u64";
        case ArgType::boolean: return ":bool";
        case ArgType::text_list: return ":list";
        case ArgType::byok_channels: return ":channels";
        case ArgType::json_value: return ":json";
    }
    return "?";
}

std::string delivery_name(const CommandSpec& cmd) {
    switch (cmd.delivery) {
        case Delivery::answer: return "answer";
        case Delivery::later_answer: return "later";
        case Delivery::envelope: return "envelope";
        case Delivery::voice_envelope: return "voice";
        case Delivery::policy_envelope: return "policy";
        case Delivery::update_envelope: return "update";
        case Delivery::plain_event: return "plain";
        case Delivery::no_event: return cmd.event.empty() ? "silent" : "progress";
    }
    return "?";
}

std::string args_text(const CommandSpec& cmd) {
    std::string out;
    for (const auto& arg : cmd.args) {
        if (!out.empty()) out += " ";
        out += std::string(arg.key) + type_suffix(arg.type);
    }
    return out;
}

// A body with a readable value for every argument of the row.
json::Record valid_body(const CommandSpec& cmd, const std::string& req_id) {
    json::Record body = json::Record::object();
    for (const auto& arg : cmd.args) {
        std::string key(arg.key);
        switch (arg.type) {
            case ArgType::text: body[key] = key == "reqId" ? req_id : "v-" + key; break;
            case ArgType::optional_text: body[key] = "o-" + key; break;
            case ArgType::optional_u64: body[key] = 7; break;
            case ArgType::boolean: body[key] = true; break;
            case ArgType::text_list: body[key] = json::Record::array({"a", "b"}); break;
            case ArgType::byok_channels: body[key] = json::Record::array({json::Record::object()}); break;
            case ArgType::json_value: body[key] = json::Record{{"z", 1}, {"a", 2}}; break;
        }
    }
    return body;
}

CommandHandlers all_bound(const std::function<Result<std::string>(const CommandSpec&, const CommandArgs&,
                                                                  const AppHandle&)>& fake) {
    CommandHandlers handlers;
    for (const auto& cmd : command_table()) {
        const CommandSpec* row = &cmd;
        EXPECT_TRUE(handlers.bind(cmd.name, [row, fake](const CommandArgs& a, const AppHandle& app) {
            return fake(*row, a, app);
        }));
    }
    return handlers;
}

const char* declared_payload = R"({"zeta":1,"alpha":{"y":1,"b":2}})";

}  // namespace

TEST(CommandTable, MatchesTheAgreedRowsInOrder) {
    auto table = command_table();
    ASSERT_EQ(table.size(), std::size(expected_rows));
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& row = expected_rows[i];
        const auto& cmd = table[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cmd.name, row.name);
        EXPECT_EQ(cmd.takes_app, row.app);
        EXPECT_EQ(args_text(cmd), row.args);
        EXPECT_EQ(delivery_name(cmd), row.delivery);
        EXPECT_EQ(cmd.event, row.event);
        bool keychain = cmd.name == "keychain_get" || cmd.name == "keychain_set" ||
                        cmd.name == "keychain_delete" || cmd.name == "save_tokens";
        EXPECT_EQ(cmd.rejection == Rejection::message_object, keychain);
    }
}

TEST(Dispatcher, EveryRowAnswersByItsDelivery) {
    auto host = std::make_shared<FakeHost>();
    std::mutex ran_mutex;
    std::map<std::string, std::promise<void>> ran;
    for (const auto& cmd : command_table()) ran[std::string(cmd.name)];

    auto handlers = all_bound([&](const CommandSpec& cmd, const CommandArgs& args, const AppHandle& app) {
        for (const auto& arg : cmd.args) {
            if (arg.type == ArgType::text && arg.key != "reqId") {
                EXPECT_EQ(args.text(arg.key), "v-" + std::string(arg.key));
            }
        }
        if (cmd.name == "install_codex")
            for (int stage = 0; stage < 3; ++stage)
                (void)app->emit("codex-install-progress", R"({"stage":)" + std::to_string(stage) + "}");
        {
            std::lock_guard lock(ran_mutex);
            ran[std::string(cmd.name)].set_value();
        }
        if (cmd.delivery == Delivery::answer || cmd.delivery == Delivery::later_answer)
            return Result<std::string>(json::string_text("v-" + std::string(cmd.name)));
        return Result<std::string>(std::string(declared_payload));
    });

    std::size_t expected_emits = 0;
    int n = 0;
    for (const auto& cmd : command_table()) {
        SCOPED_TRACE(cmd.name);
        std::string req_id = (n++ % 2) ? "req-" + std::string(cmd.name) : "";
        Answer answer = dispatch(handlers, cmd.name, CallBody::from_json(valid_body(cmd, req_id)), host);
        ASSERT_TRUE(answer.ok) << answer.json;
        if (cmd.delivery == Delivery::answer || cmd.delivery == Delivery::later_answer) {
            EXPECT_EQ(answer.json, json::string_text("v-" + std::string(cmd.name)));
            continue;
        }
        EXPECT_EQ(answer.json, "null");
        ran[std::string(cmd.name)].get_future().wait();
        expected_emits += cmd.delivery == Delivery::no_event ? (cmd.event.empty() ? 0 : 3) : 1;
        ASSERT_TRUE(host->wait_for_emits(expected_emits));
        auto events = host->emitted();
        ASSERT_EQ(events.size(), expected_emits);
        if (cmd.delivery == Delivery::no_event) continue;
        const auto& last = events.back();
        EXPECT_EQ(last.event, cmd.event);
        if (cmd.delivery == Delivery::plain_event) {
            EXPECT_EQ(last.payload, declared_payload);
            continue;
        }
        // Envelopes: keys sorted, data sorted recursively, the caller's reqId echoed.
        const std::string data = R"("data":{"alpha":{"b":2,"y":1},"zeta":1})";
        const std::string tail = R"("req_id":")" + req_id + R"("})";
        switch (cmd.delivery) {
            case Delivery::voice_envelope: EXPECT_EQ(last.payload, "{" + data + R"(,"ok":true,)" + tail); break;
            case Delivery::policy_envelope: EXPECT_EQ(last.payload, "{" + data + R"(,"ok":true,)" + tail); break;
            default: EXPECT_EQ(last.payload, "{" + data + R"(,"error":null,"ok":true,)" + tail); break;
        }
    }
    EXPECT_EQ(host->emitted("codex-install-progress").size(), 3u);
    EXPECT_TRUE(quarn::wait_for_started_threads(std::chrono::seconds(30))) << "workers outlive the test";
}

TEST(Dispatcher, ALaterAnswerIsWorkedOffTheCallersThreadAndGivenThroughTheMainThread) {
    auto host = std::make_shared<FakeHost>();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> off_the_callers_thread = false;
    const auto caller = std::this_thread::get_id();
    CommandHandlers handlers;
    ASSERT_TRUE(handlers.bind("codex_sessions", [&](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        off_the_callers_thread = std::this_thread::get_id() != caller;
        released.wait();
        return std::string("[1]");
    }));
    ASSERT_TRUE(handlers.bind("export_session_markdown", [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
        if (args.text("id") == "throws") throw std::runtime_error("broken");
        return fail("no such session");
    }));
    std::vector<Answer> answers;
    auto reply = [&](Answer answer) { answers.push_back(std::move(answer)); };
    dispatch_to(handlers, "codex_sessions", CallBody::from_json({}), host, reply);
    dispatch_to(handlers, "export_session_markdown", CallBody::from_json({{"id", "throws"}}), host, reply);
    dispatch_to(handlers, "export_session_markdown", CallBody::from_json({{"id", "x"}}), host, reply);
    dispatch_to(handlers, "export_session_markdown", CallBody::from_json({}), host, reply);  // refused at once
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].ok);
    release.set_value();
    ASSERT_TRUE(quarn::wait_for_started_threads(std::chrono::seconds(30)));
    EXPECT_TRUE(answers.size() == 1u) << "answered off the main thread";
    host->run_main_tasks();
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_TRUE(off_the_callers_thread);
    std::multiset<std::string> given;
    for (std::size_t i = 1; i < answers.size(); ++i) given.insert((answers[i].ok ? "ok " : "rejected ") + answers[i].json);
    EXPECT_EQ(given, (std::multiset<std::string>{"ok [1]", R"(rejected "no such session")",
                                                 R"(rejected "export_session_markdown failed: internal error")"}));
}

TEST(Dispatcher, FailedThreadWorkFillsTheEnvelopeByForm) {
    auto host = std::make_shared<FakeHost>();
    auto handlers = all_bound([](const CommandSpec&, const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return fail("网络错误: refused");
    });
    struct Case {
        const char* command;
        json::Record body;
        const char* payload;
    };
    const Case cases[] = {
        {"resync_config", {{"adminUrl", "u"}, {"reqId", "r1"}},
         R"({"data":null,"error":"网络错误: refused","ok":false,"req_id":"r1"})"},
        {"voice_sidecar_delete_call", {{"reqId", "r2"}, {"callId", "c"}},
         R"({"error":"网络错误: refused","ok":false,"req_id":"r2"})"},
        {"codex_check_update", {{"reqId", "r3"}}, R"({"data":null,"error":null,"ok":true,"req_id":"r3"})"},
    };
    std::size_t count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(dispatch(handlers, c.command, CallBody::from_json(c.body), host).json, "null");
        ASSERT_TRUE(host->wait_for_emits(++count));
        EXPECT_EQ(host->emitted().back().payload, c.payload);
    }
    EXPECT_TRUE(quarn::wait_for_started_threads(std::chrono::seconds(30))) << "workers outlive the test";
}

TEST(Dispatcher, UnknownNamesAndUnboundRowsAreNotHandled) {
    auto host = std::make_shared<FakeHost>();
    auto handlers = builtin_handlers();
    for (auto name : {"Relay_status", "relay_status ", "relay", "", "codex_status"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(invoke_handler(handlers, name, CallBody::from_json({}), host));
        Answer answer = dispatch(handlers, name, CallBody::from_json({}), host);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.json, json::string_text("Command " + std::string(name) + " not found"));
    }
    EXPECT_FALSE(handlers.bind("no_such_command", nullptr));
}

TEST(Dispatcher, ArgumentRejectionsNameKeyCommandAndReason) {
    auto host = std::make_shared<FakeHost>();
    std::atomic<int> calls = 0;
    std::optional<std::uint64_t> seen_elapsed;
    auto handlers = all_bound([&](const CommandSpec& cmd, const CommandArgs& args, const AppHandle&) {
        ++calls;
        if (cmd.name == "codex_onboarding_record") seen_elapsed = args.optional_u64("elapsedMs");
        return Result<std::string>(std::string("null"));
    });
    auto frame = [](const char* key, const char* command, const std::string& reason) {
        return json::string_text(std::string("invalid args `") + key + "` for command `" + command + "`: " + reason);
    };
    struct Case {
        const char* name;
        const char* command;
        CallBody body;
        std::string rejection;  // empty: accepted
    };
    const Case cases[] = {
        {"missing reqId", "resync_config", CallBody::from_json({{"adminUrl", "https://a"}}),
         frame("reqId", "resync_config", "command resync_config missing required key reqId")},
        {"negative u64", "codex_onboarding_record", CallBody::from_json({{"event", "e"}, {"elapsedMs", -5}}),
         frame("elapsedMs", "codex_onboarding_record", "invalid value: integer `-5`, expected u64")},
        {"fraction", "codex_onboarding_record", CallBody::from_json(json::Record::parse(R"({"event":"e","elapsedMs":2.5})")),
         frame("elapsedMs", "codex_onboarding_record", "invalid type: floating point `2.5`, expected u64")},
        {"2.0 is a float", "codex_onboarding_record",
         CallBody::from_json(json::Record::parse(R"({"event":"e","elapsedMs":2.0})")),
         frame("elapsedMs", "codex_onboarding_record", "invalid type: floating point `2.0`, expected u64")},
        {"string for bool", "set_plugin_enabled", CallBody::from_json({{"plugin", "p"}, {"enabled", "true"}}),
         frame("enabled", "set_plugin_enabled", "invalid type: string \"true\", expected a boolean")},
        {"null for text", "remove_mcp_server", CallBody::from_json({{"name", nullptr}}),
         frame("name", "remove_mcp_server", "invalid type: null, expected a string")},
        {"number for optional text", "record_client_error", CallBody::from_json({{"message", "m"}, {"kind", 3}}),
         frame("kind", "record_client_error", "invalid type: integer `3`, expected a string")},
        {"first failing key wins", "report_error", CallBody::from_json({{"message", 1}, {"stack", false}}),
         frame("message", "report_error", "invalid type: integer `1`, expected a string")},
        {"list element", "add_mcp_server",
         CallBody::from_json({{"name", "n"}, {"command", "c"}, {"args", json::Record::array({"a", true})}}),
         frame("args", "add_mcp_server", "invalid type: boolean `true`, expected a string")},
        {"map for list", "add_mcp_server", CallBody::from_json({{"name", "n"}, {"command", "c"}, {"args", {{"a", 1}}}}),
         frame("args", "add_mcp_server", "invalid type: map, expected a sequence")},
        {"body not an object", "remove_mcp_server", CallBody::from_json(json::Record::array({1})),
         frame("name", "remove_mcp_server", "command remove_mcp_server missing required key name")},
        {"bytes body", "keychain_get", CallBody::bytes(),
         frame("key", "keychain_get",
               "command keychain_get expected a value for key key but the IPC call used a bytes payload")},
        {"bytes body, no arguments", "codex_status", CallBody::bytes(), ""},
        {"extra keys ignored", "codex_status", CallBody::from_json({{"force", true}}), ""},
        {"names not trimmed", "remove_mcp_server", CallBody::from_json({{"name", "  x  "}}), ""},
        {"session may be null", "voice_sidecar_call",
         CallBody::from_json({{"reqId", "r"}, {"sdp", "s"}, {"session", nullptr}}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int before = calls;
        Answer answer = dispatch(handlers, c.command, c.body, host);
        if (c.rejection.empty()) {
            EXPECT_TRUE(answer.ok) << answer.json;
            continue;
        }
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.json, c.rejection);
        EXPECT_EQ(calls, before) << "the handler must not run";
    }

    for (auto [text, expected] : {std::pair{R"({"event":"e","elapsedMs":null})", std::optional<std::uint64_t>()},
                                  std::pair{R"({"event":"e"})", std::optional<std::uint64_t>()},
                                  std::pair{R"({"event":"e","elapsedMs":18446744073709551615})",
                                            std::optional<std::uint64_t>(18446744073709551615ull)}}) {
        SCOPED_TRACE(text);
        seen_elapsed = 99;
        EXPECT_TRUE(dispatch(handlers, "codex_onboarding_record", CallBody::from_json(json::Record::parse(text)), host).ok);
        EXPECT_EQ(seen_elapsed, expected);
    }
    EXPECT_TRUE(quarn::wait_for_started_threads(std::chrono::seconds(30))) << "workers outlive the test";
}

TEST(Dispatcher, RejectedCallStartsNoThreadAndSendsNoEvent) {
    auto host = std::make_shared<FakeHost>();
    auto handlers = all_bound([](const CommandSpec&, const CommandArgs&, const AppHandle&) {
        return Result<std::string>(std::string("1"));
    });
    EXPECT_FALSE(dispatch(handlers, "resync_config", CallBody::from_json({{"adminUrl", "a"}}), host).ok);
    EXPECT_FALSE(host->wait_for_emits(1, std::chrono::milliseconds(100)));
    EXPECT_TRUE(quarn::wait_for_started_threads(std::chrono::seconds(30))) << "workers outlive the test";
}

TEST(Dispatcher, KeychainHandlerErrorsRejectWithAMessageObject) {
    auto host = std::make_shared<FakeHost>();
    auto handlers = all_bound([](const CommandSpec&, const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return fail("钥匙串不可用");
    });
    EXPECT_EQ(dispatch(handlers, "keychain_get", CallBody::from_json({{"key", "k"}}), host).json,
              R"({"message":"钥匙串不可用"})");
    EXPECT_EQ(dispatch(handlers, "console_auth_url", CallBody::from_json({{"adminUrl", "a"}, {"next", "n"}}), host).json,
              R"("钥匙串不可用")");
}

TEST(Dispatcher, FailedPlainEventBroadcastWritesItsLine) {
    auto host = std::make_shared<FakeHost>();
    host->fail_emits("window gone");
    CommandHandlers handlers;
    ASSERT_TRUE(handlers.bind("test_model", [&](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return std::string(R"({"ok":false})");
    }));
    ASSERT_TRUE(handlers.bind("resync_config", [&](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return std::string("null");
    }));
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(dispatch(handlers, "test_model", CallBody::from_json({{"adminUrl", "a"}, {"model", "m"}}), host).ok);
    ASSERT_TRUE(dispatch(handlers, "resync_config", CallBody::from_json({{"adminUrl", "a"}, {"reqId", "r"}}), host).ok);
    ASSERT_TRUE(host->wait_for_attempts(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the line follows the failed emit
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[quarn] test_model: emit model-test-done failed: window gone\n");
    EXPECT_TRUE(quarn::wait_for_started_threads(std::chrono::seconds(30))) << "workers outlive the test";
}

TEST(Dispatcher, StartedStepRunsOnTheCallingThreadAfterTheWorkerStarted) {
    auto host = std::make_shared<FakeHost>();
    CommandHandlers handlers;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> worker_began{false};
    ASSERT_TRUE(handlers.bind("test_model", [&](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        worker_began = true;
        released.wait();
        return std::string("{}");
    }));
    std::vector<std::string> seen;
    std::thread::id hook_thread;
    auto called = std::chrono::steady_clock::now();
    ASSERT_TRUE(handlers.bind_started("test_model", [&](const CommandArgs& args, std::chrono::steady_clock::time_point at) {
        seen.push_back(args.text("model"));
        hook_thread = std::this_thread::get_id();
        EXPECT_GE(at, called);
        EXPECT_LE(at, std::chrono::steady_clock::now());
    }));
    Answer answer = dispatch(handlers, "test_model", CallBody::from_json({{"adminUrl", "a"}, {"model", "m1"}}), host);
    // The step ran inside the call, while the worker was still held.
    EXPECT_EQ(seen, std::vector<std::string>{"m1"});
    EXPECT_EQ(hook_thread, std::this_thread::get_id());
    release.set_value();
    EXPECT_EQ(answer.json, "null");
    ASSERT_TRUE(host->wait_for_emits(1));
    EXPECT_TRUE(worker_began);

    // A rejected call starts nothing and runs no step.
    EXPECT_FALSE(dispatch(handlers, "test_model", CallBody::from_json({{"adminUrl", "a"}}), host).ok);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_TRUE(quarn::wait_for_started_threads(std::chrono::seconds(30))) << "workers outlive the test";
}

TEST(Dispatcher, StartedStepsBindOnlyToThreadRows) {
    CommandHandlers handlers;
    auto hook = [](const CommandArgs&, std::chrono::steady_clock::time_point) {};
    EXPECT_TRUE(handlers.bind_started("test_model", hook));
    EXPECT_FALSE(handlers.bind_started("keychain_get", hook));
    EXPECT_FALSE(handlers.bind_started("no_such_command", hook));
}

TEST(Dispatcher, BuiltinRows) {
    auto host = std::make_shared<FakeHost>();
    auto handlers = builtin_handlers();
    auto call = [&](const char* name) { return dispatch(handlers, name, CallBody::from_json({}), host); };
    bridge::RELAY_RUNNING = true;
    EXPECT_EQ(call("relay_status").json, "true");
    EXPECT_EQ(call("relay_stop").json, "false");
    EXPECT_EQ(call("relay_status").json, "false");
    EXPECT_EQ(call("relay_stop").json, "false");
    auto token = json::Map::parse(call("voice_sidecar_local_token").json).get<std::string>();
    EXPECT_EQ(token.size(), 28u);
    EXPECT_TRUE(token.starts_with("sk-"));
}
