/*
 * Connects the page's plugin commands to the Codex command line, the account's policy and the
 * sharing functions. bind_plugin_commands registers a handler per command name; each handler reads
 * its arguments, calls the function behind it and turns the result into JSON text. The two queries
 * for installed and policy-disabled plugins answer an empty list on failure, while installing
 * reports an error text and leaves an activity record once the command line has run.
 */
#include "codex_config/plugin_commands.hpp"

#include "account/keychain.hpp"
#include "account/policy.hpp"
#include "account/workspace_selection.hpp"
#include "codex_config/plugin_switch.hpp"
#include "codex_config/shared_plugins.hpp"
#include "codex_control/codex_status.hpp"
#include "commands/activity_log.hpp"
#include "platform/base/unicode.hpp"
#include "platform/base/utf8.hpp"
#include "platform/process.hpp"
#include "plugin_integrity/plugin_list.hpp"

namespace quarn::codex_config {
namespace {

constexpr int policy_timeout_seconds = 6;

// Used for both outcomes of an install: `ok` picks the summary's wording and the status, and
// `error` carries the failure text or nothing on success.
void record_install(std::string_view source, bool ok, std::optional<std::string> error) {
    std::string summary = std::string(ok ? "安装共享插件 · " : "安装共享插件失败 · ") + std::string(source);
    shell::record_activity("skill.download", summary, ok ? "ok" : "failed",
                           json::Map{{"kind", "shared"}, {"source", source}}, std::move(error));
}

std::string plugin_list_json(const std::vector<plugin_integrity::PluginState>& plugins) {
    json::Record list = json::Record::array();
    for (const auto& plugin : plugins) list.push_back(plugin_info(plugin));
    return json::dump(list);
}

}  // namespace

json::Record plugin_info(const plugin_integrity::PluginState& plugin) {
    json::Record info = json::Record::object();
    info["name"] = plugin.name;
    info["marketplace"] = plugin.marketplace;
    info["enabled"] = plugin.enabled;
    return info;
}

// A failed listing looks the same to the caller as a Codex without plugins, so an empty result
// does not prove that none are installed.
std::vector<plugin_integrity::PluginState> codex_plugins() {
    auto cli = codex_control::codex_cli_path();
    if (!cli) return {};
    auto listed = plugin_integrity::read_plugin_list(*cli);
    return listed ? std::move(*listed) : std::vector<plugin_integrity::PluginState>{};
}

// The workspace selection and the access token are both needed for the request, so either one
// missing ends the call before any network traffic.
std::vector<std::string> policy_disabled_plugins(std::string_view admin_base) {
    auto snapshot = account::workspace_selection_snapshot();
    if (!snapshot) return {};
    auto token = account::keychain_get(account::access_token_key);
    // Two layers to check: the keychain read itself can fail, or it can succeed and hold no token.
    if (!token || !*token) return {};
    return account::fetch_policy_enforce_timeout(admin_base, **token, snapshot->workspace_id, policy_timeout_seconds)
        .disabled_plugins;
}

// The refusals and a command line that could not be run return without an activity record; only a
// run that came back is recorded, as done or failed.
Result<std::string> install_shared_plugin(std::string_view given) {
    std::string source(unicode::trim(given));
    if (source.empty()) return fail("source 为空，无法安装");
    if (source.starts_with('-')) return fail("source 不能以 \"-\" 开头，无法安装");
    auto cli = codex_control::codex_cli_path();
    if (!cli) return fail("未找到 Codex 可执行文件（请确认已安装 Codex）");

    // The source travels as one argv element of its own, so spaces inside it do not split it into
    // several arguments.
    auto out = process::run(
        {.argv = {cli->string(), "plugin", "marketplace", "add", source}, .timeout = marketplace_add_timeout});
    if (!out) return fail("调用 codex 失败（确认已安装 Codex）: " + process::start_failure_cause(out.error()));
    if (out->success()) {
        record_install(source, true, std::nullopt);
        return "已注册来源「" + source + "」；请在 Codex 插件面板启用";
    }
    // Standard error may hold any bytes, so it is repaired to valid UTF-8 before it is trimmed and
    // goes into the record and the returned message.
    std::string error(unicode::trim(utf8::repair(out->err)));
    // A killed run that printed something keeps its own text; the timeout wording only fills in
    // when there is none.
    if (out->timed_out && error.empty()) error = "超时";
    record_install(source, false, error);
    return fail("codex marketplace add 失败: " + error);
}

void bind_plugin_commands(shell::CommandHandlers& handlers) {
    using shell::CommandArgs;
    // Switching and sharing yield no value of their own, so success is passed on as null and
    // failure as the error.
    shell::bind_row(handlers, "set_plugin_enabled", [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
        return shell::null_on_success(set_plugin_enabled(args.text("plugin"), args.boolean("enabled")));
    });
    shell::bind_row(handlers, "codex_plugins", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return plugin_list_json(codex_plugins());
    });
    shell::bind_row(handlers, "share_plugin", [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
        return shell::null_on_success(share_plugin(args.text("adminUrl"), args.text("name"), args.text("source"),
                                                   args.optional_text("category")));
    });
    shell::bind_row(handlers, "list_shared_plugins",
                    [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
                        // TRY leaves the lambda with the error, so only a successful text is
                        // quoted as a JSON string.
                        return json::string_text(TRY(list_shared_plugins(args.text("adminUrl"))));
                    });
    shell::bind_row(handlers, "install_shared_plugin",
                    [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
                        return json::string_text(TRY(install_shared_plugin(args.text("source"))));
                    });
    shell::bind_row(handlers, "policy_disabled_plugins",
                    [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
                        return json::dump(json::Map(policy_disabled_plugins(args.text("adminUrl"))));
                    });
}

}  // namespace quarn::codex_config
