#include "voice_page/start_stop.hpp"

#include <string>

#include "account/handoff.hpp"
#include "account/keychain.hpp"
#include "account/me_config.hpp"
#include "account/policy.hpp"
#include "account/workspace_selection.hpp"
#include "build_settings.hpp"
#include "codex_config/managed_blocks.hpp"
#include "codex_config/text_file.hpp"
#include "platform/base/env.hpp"
#include "platform/base/json.hpp"
#include "platform/toml_read.hpp"
#include "voice/start_admission.hpp"
#include "voice/voice_block.hpp"

namespace quarn::voice {
namespace {

constexpr std::string_view managed_required = "请先启用 quarn 托管配置";

struct Capture {
    account::WorkspaceSelection snapshot;
    std::uint64_t epoch = 0;
};

bool managed_mode_off() {
    return account::handoff_active() || account::chatgpt_login_enabled();
}

std::string_view without_trailing_slashes(std::string_view text) {
    while (text.ends_with('/')) text.remove_suffix(1);
    return text;
}

struct ProviderSettings {
    std::filesystem::path config_path;
    std::string base_url;
    std::string token;
};

Result<ProviderSettings> read_provider_settings() {
    auto path = codex_config::codex_config_path();
    if (!path) return fail("无法解析 Codex config.toml");
    auto text = codex_config::read_text_file(*path);
    if (!text) return fail("请先同步 quarn 配置");
    auto document = codex_config::parse_toml(*text);
    if (!document) return fail("Codex config.toml 无效");
    auto provider = (*document)["model_provider"].value_exact<std::string>();
    if (provider != "quarn") return fail("语音需要当前 quarn 托管 provider");
    const toml::table* quarn = (*document)["model_providers"]["quarn"].as_table();
    if (!quarn) return fail("缺少 quarn provider");
    auto base_url = (*quarn)["base_url"].value_exact<std::string>();
    if (!base_url) return fail("缺少网关地址");
    auto token = (*quarn)["experimental_bearer_token"].value_exact<std::string>();
    if (!token) return fail("缺少网关 token");
    return ProviderSettings{*path, *base_url, *token};
}

Result<void> check_auth_stub() {
    auto path = codex_config::auth_json_path();
    if (!path) return fail("缺少 auth.json");
    auto text = codex_config::read_text_file(*path);
    if (!text) return fail("请先同步 quarn 认证");
    auto auth = json::parse(*text);
    if (!auth) return fail("auth.json 无效");
    bool stub = auth->is_object() && auth->contains("OPENAI_API_KEY") && (*auth)["OPENAI_API_KEY"].is_string() &&
                (*auth)["OPENAI_API_KEY"].get<std::string>() == build_settings::managed_key_placeholder &&
                (!auth->contains("tokens") || (*auth)["tokens"].is_null());
    if (!stub) return fail("语音需要 quarn 托管认证");
    return {};
}

}  // namespace

Result<Status> voice_sidecar_start_impl() {
    std::string admin = env::text("QUARN_ADMIN_URL").value_or(std::string(build_settings::admin_origin));
    auto capture = TRY(with_start_admission([]() -> Result<Capture> {
        auto snapshot = TRY(account::workspace_selection_snapshot());
        return Capture{std::move(snapshot), START_EPOCH.load()};
    }));
    if (managed_mode_off()) return fail(std::string(managed_required));
    TRY(ensure_start_current(capture.epoch));
    account::MeConfig config = TRY(account::fetch_me_config(admin));
    TRY(ensure_start_current(capture.epoch));

    auto selection = TRY(account::lock_workspace_selection(capture.snapshot));
    if (!TRY(account::keychain_get(account::access_token_key))) return fail("未登录");
    if (managed_mode_off()) return fail(std::string(managed_required));
    TRY(ensure_start_current(capture.epoch));

    ProviderSettings provider = TRY(read_provider_settings());
    if (without_trailing_slashes(provider.base_url) != without_trailing_slashes(config.base_url) ||
        provider.token != config.token) {
        // Codex no longer talks to this workspace's gateway: a sidecar of the old one must not stay.
        START_EPOCH.fetch_add(1);
        TRY(stop_after_cancel());
        return fail("语音需要当前工作区的 quarn 网关配置；请先同步配置");
    }
    TRY(check_auth_stub());
    return start_with_epoch(std::move(provider.config_path), std::move(provider.base_url), std::move(provider.token),
                            std::string(build_settings::managed_key_placeholder), capture.epoch);
}

Result<Status> voice_sidecar_stop_impl_with_hooks(const std::optional<std::filesystem::path>& config_path) {
    std::optional<std::string> first_error;
    auto note = [&](const auto& step) {
        if (!step && !first_error) first_error = step.error();
    };
    note(with_start_admission([]() -> Result<void> {
        START_EPOCH.fetch_add(1);
        return {};
    }));
    auto snapshot = account::workspace_selection_snapshot();
    note(snapshot);
    std::optional<Result<std::optional<account::WorkspaceSelectionLock>>> selection;
    if (snapshot) {
        selection.emplace(account::lock_workspace_selection(*snapshot));
        note(*selection);
    }
    auto stopped = stop_after_cancel();
    note(stopped);
    if (config_path) note(remove_config(*config_path));
    if (first_error) return fail(*first_error);
    return *stopped;
}

}  // namespace quarn::voice
