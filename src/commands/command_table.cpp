/*
 * Holds the fixed list of commands and finds a row by its name. Each row is made by a small
 * builder that fills in the fields its kind of delivery needs, so the list itself states only what
 * differs. The table is built on first use and stays unchanged afterwards, which lets the
 * dispatcher pass row pointers to its worker threads. The rows store string views, so names, keys
 * and events must be literals or other text that lives as long as the table.
 */
#include "commands/command_table.hpp"

#include <algorithm>

namespace quarn::shell {
namespace {

using enum ArgType;
using enum Delivery;

// Lets a row say app where a bare true would not tell what it switches on.
constexpr bool app = true;

// Delivery and rejection keep their defaults: the work runs inside the call on the main thread,
// and an error reaches the page as a JSON string.
CommandSpec main_row(std::string_view name, std::vector<ArgSpec> args = {}, bool takes_app = false) {
    return {.name = name, .takes_app = takes_app, .args = std::move(args)};
}

// Reads that may take long (a big Codex home, a scan of every process): the page still waits for their
// answer, the window does not. One with an event sends what it already knows there before it answers.
CommandSpec later_row(std::string_view name, std::vector<ArgSpec> args = {}, std::string_view event = {}) {
    // takes_app follows from the event, since sending one needs the application handle:
    // codex_sessions names an event and gets true, codex_status names none and gets false.
    return {
        .name = name, .takes_app = !event.empty(), .args = std::move(args), .delivery = later_answer, .event = event};
}

// Differs from a plain main row only in how an error of the work is shaped: "denied" reaches the
// page as {"message":"denied"}. Errors in reading the arguments do not use this shape and stay a
// JSON string.
CommandSpec keychain_row(std::string_view name, std::vector<ArgSpec> args) {
    return {.name = name, .args = std::move(args), .rejection = Rejection::message_object};
}

// For rows whose work runs on its own thread after the call has been answered. A row with one of
// the envelope deliveries must list reqId among its arguments, because the dispatcher reads that
// key when it builds the reply and the process aborts if the row never read it. emit_failure_line
// has an effect only with plain_event.
CommandSpec thread_row(std::string_view name, std::vector<ArgSpec> args, Delivery delivery,
                       std::string_view event = {}, std::string_view emit_failure_line = {}) {
    return {.name = name,
            .takes_app = delivery != no_event || name == "install_codex",
            .args = std::move(args),
            .delivery = delivery,
            .event = event,
            .emit_failure_line = emit_failure_line};
}

// Names must be unique, because find_command stops at the first match and a second row of the same
// name could not be reached. Events may be shared: voice_sidecar_start and voice_sidecar_stop both
// reply on voice-sidecar-result, where the req_id in the envelope tells the replies apart.
std::vector<CommandSpec> build_table() {
    // Both are required text, the default type of an ArgSpec, and are shared by the many rows that
    // read them.
    const ArgSpec admin_url{"adminUrl"}, req_id{"reqId"};
    // A key without a type is required text. The order of the keys decides which problem is
    // reported first: an empty body for select_workspace is rejected for adminUrl, before
    // workspaceId and remember are looked at. The plain_event rows list no reqId because their
    // payload goes out without an envelope to carry it.
    return {
        // App shell and foundations
        main_row("set_autolaunch", {{"enable", boolean}}, app),
        main_row("autolaunch_is_enabled", {}, app),
        main_row("app_install_status"),
        main_row("move_to_applications", {}, app),
        main_row("uninstall_quarn"),
        // Account and organisation
        keychain_row("keychain_get", {{"key"}}),
        keychain_row("keychain_set", {{"key"}, {"value"}}),
        keychain_row("keychain_delete", {{"key"}}),
        keychain_row("save_tokens", {{"access"}, {"refresh"}}),
        main_row("console_auth_url", {admin_url, {"next"}}),
        main_row("select_workspace", {admin_url, {"workspaceId"}, {"remember", boolean}}),
        thread_row("me_profile", {admin_url, req_id}, envelope, "me-profile-result"),
        thread_row("list_workspaces", {admin_url, req_id}, envelope, "list-workspaces-result"),
        main_row("get_chatgpt_login"),
        main_row("set_chatgpt_login", {{"enabled", boolean}}),
        thread_row("chatgpt_policy", {admin_url, req_id}, policy_envelope, "chatgpt-policy-result"),
        main_row("clear_handoff"),
        main_row("handoff_active"),
        main_row("handoff_visible", {admin_url}),
        main_row("device_identity"),
        thread_row("get_logged_in_user", {req_id}, envelope, "login-status-result"),
        thread_row("org_quota_status", {admin_url}, plain_event, "org-quota-status",
                   "org_quota_status: emit org-quota-status failed: "),
        // Codex configuration and plugins
        thread_row("apply_codex_config", {admin_url}, plain_event, "config-applied",
                   "apply_codex_config: emit failed: "),
        thread_row("resync_config", {admin_url, req_id}, envelope, "resync-config-result"),
        main_row("resync_config_ws", {admin_url, {"workspace"}}),
        main_row("apply_byok_config", {{"baseUrl"}, {"apiKey"}, {"models", text_list}, {"plan"}}),
        main_row("apply_byok_channels", {{"channels", byok_channels}, {"plan"}}),
        main_row("list_byok_channels", {{"plan"}}),
        main_row("save_byok_channels", {{"channels", byok_channels}, {"plan"}}),
        main_row("add_mcp_server", {{"name"}, {"command"}, {"args", text_list}}),
        main_row("remove_mcp_server", {{"name"}}),
        main_row("list_mcp_servers"),
        main_row("codex_plugins"),
        main_row("set_plugin_enabled", {{"plugin"}, {"enabled", boolean}}),
        main_row("share_plugin", {admin_url, {"name"}, {"source"}, {"category", optional_text}}),
        main_row("list_shared_plugins", {admin_url}),
        main_row("get_agents_md"),
        main_row("set_agents_md", {{"content"}}),
        thread_row("sync_prefs", {admin_url, req_id}, envelope, "prefs-sync-result"),
        main_row("cleanup_codex_managed"),
        main_row("install_shared_plugin", {{"source"}}),
        main_row("policy_disabled_plugins", {admin_url}),
        main_row("register_quarn_marketplace", {}, app),
        main_row("register_quarn_marketplace_remote", {admin_url}),
        main_row("apply_codex_recommended_defaults"),
        // Codex app control, voice and bridge
        later_row("codex_status"),
        main_row("redetect_codex"),
        later_row("codex_running"),
        main_row("launch_codex"),
        thread_row("install_codex", {}, no_event, "codex-install-progress"),
        thread_row("restart_codex", {}, no_event),
        main_row("codex_update"),
        thread_row("codex_check_update", {req_id}, update_envelope, "codex-update-check-result"),
        main_row("codex_mirror_update_check", {admin_url}),
        main_row("codex_download_preflight"),
        main_row("set_codex_auto_update", {{"enabled", boolean}}),
        main_row("get_codex_workdir"),
        main_row("set_codex_workdir", {{"path"}}),
        main_row("codex_onboarding_fixture_mode"),
        main_row("codex_onboarding_claim_flow"),
        main_row("codex_onboarding_record", {{"event"}, {"elapsedMs", optional_u64}}),
        thread_row("voice_sidecar_start", {req_id}, voice_envelope, "voice-sidecar-result"),
        thread_row("voice_sidecar_stop", {req_id}, voice_envelope, "voice-sidecar-result"),
        main_row("voice_sidecar_status"),
        thread_row("voice_sidecar_call", {req_id, {"sdp"}, {"session", json_value}}, voice_envelope,
                   "voice-sidecar-call-result"),
        thread_row("voice_sidecar_delete_call", {req_id, {"callId"}}, voice_envelope,
                   "voice-sidecar-call-delete-result"),
        main_row("voice_sidecar_local_token"),
        main_row("bridge_start"),
        main_row("bridge_status"),
        main_row("bridge_stop"),
        main_row("relay_start"),
        main_row("relay_stop"),
        main_row("relay_status"),
        // History, audit and diagnostics
        main_row("activity_log"),
        main_row("audit_log"),
        main_row("export_activity_audit"),
        later_row("codex_sessions", {}, "codex-sessions-first"),
        later_row("codex_session_transcript", {{"id"}}),
        later_row("export_session_markdown", {{"id"}}),
        main_row("codex_memories"),
        thread_row("gateway_selftest", {admin_url, {"lang"}}, plain_event, "selftest-done",
                   "gateway_selftest: emit selftest-done failed: "),
        thread_row("test_model", {admin_url, {"model"}}, plain_event, "model-test-done",
                   "test_model: emit model-test-done failed: "),
        thread_row("diagnostic_bundle", {admin_url, {"lang"}}, plain_event, "diagnostic-bundle-done",
                   "diagnostic_bundle: emit failed: "),
        thread_row("report_error", {{"message"}, {"stack", optional_text}, {"kind", optional_text}}, no_event),
        main_row("record_client_error", {{"message"}, {"kind", optional_text}}),
        thread_row("report_version", {admin_url, req_id}, envelope, "version-report-result"),
        thread_row("feedback_token", {admin_url, req_id}, envelope, "feedback-token-result"),
        main_row("webview_boot_event", {{"stage"}, {"detail", optional_text}}),
        main_row("models_interaction_fixture_mode"),
        main_row("models_interaction_record",
                 {{"event"}, {"model", optional_text}, {"elapsedMs", optional_u64}, {"detail", optional_text}}),
    };
}

}  // namespace

std::span<const CommandSpec> command_table() {
    // A static local is initialised once even when several threads make the first call. The vector
    // is const and never grows, so spans and row pointers taken from it stay valid while the
    // process runs its commands.
    static const std::vector<CommandSpec> table = build_table();
    return table;
}

// A linear scan is enough for a table this small. The pointer refers to the shared table, so the
// caller must not free it and may keep it across threads.
const CommandSpec* find_command(std::string_view name) {
    auto table = command_table();
    auto it = std::find_if(table.begin(), table.end(), [&](const CommandSpec& c) { return c.name == name; });
    return it == table.end() ? nullptr : &*it;
}

}  // namespace quarn::shell
