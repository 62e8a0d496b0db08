#include "codex_config/byok/byok_apply.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "account/byok_plan.hpp"
#include "account/me_config.hpp"
#include "account/policy.hpp"
#include "codex_config/byok/channel_marker.hpp"
#include "codex_config/byok/channel_store.hpp"
#include "codex_config/curated_source.hpp"
#include "codex_config/model_catalog.hpp"
#include "codex_config/reasoning_levels.hpp"
#include "codex_config/render/auth_stub.hpp"
#include "codex_config/render/config_write.hpp"
#include "codex_config/render/native_revert.hpp"
#include "history/sessions/session_migration.hpp"
#include "platform/http.hpp"
#include "platform/log.hpp"
#include "voice/start_admission.hpp"

namespace quarn::codex_config {
namespace {

struct Written {
    std::uint64_t models = 0;
    std::uint64_t plugins = 0;
    std::string config_path{};
    std::vector<std::string> catalog_models{};
    std::string default_model{};
};

account::MeConfig own_provider_config(std::string_view base_url, std::string_view api_key,
                                      const std::vector<std::string>& models) {
    return {.token = std::string(api_key), .base_url = std::string(base_url), .models = models};
}

// Runs with START_ADMISSION held by the caller.
Result<Written> write_own_provider(const account::MeConfig& config, std::string_view no_default_model) {
    auto catalog = TRY(write_catalog(config.models, LevelMap{}));
    auto default_model = select_default_model(catalog.models);
    if (!default_model) return fail(std::string(no_default_model));
    auto curated = discover_curated_plugins();
    auto config_path =
        TRY(write_codex_config(config, *default_model, catalog.path, curated, account::PolicyEnforce{}, std::nullopt));
    TRY(write_auth_stub());
    return Written{.models = catalog.models.size(),
                   .plugins = curated ? curated->plugins.size() : 0,
                   .config_path = config_path.string(),
                   .catalog_models = std::move(catalog.models),
                   .default_model = std::move(*default_model)};
}

ApplyResult result_of(const Written& written, std::string_view base_url) {
    return {.models_written = written.models,
            .plugins_enabled = written.plugins,
            .base_url = std::string(base_url),
            .config_path = written.config_path,
            .workspace_id = std::nullopt};
}

bool base_url_allowed(std::string_view base_url) {
    auto parts = http::url_host(base_url);
    if (!parts || parts->host.empty()) return false;
    return parts->scheme == "https" || (parts->scheme == "http" && http::is_loopback_host(parts->host));
}

}  // namespace

Result<ApplyResult> apply_byok_channels(std::vector<ByokChannel> channels, std::string_view plan) {
    auto stored = TRY(save_byok_channels(std::move(channels), plan));
    auto chosen = std::ranges::find_if(
        stored, [](const ByokChannel& channel) { return channel.enabled && channel.path == direct_path; });
    if (chosen == stored.end()) return ApplyResult{};
    const auto config = own_provider_config(chosen->base_url, chosen->api_key, chosen->models);
    return voice::with_start_admission([&]() -> Result<ApplyResult> {
        auto written = TRY(write_own_provider(config, channel_without_models));
        TRY(write_byok_channel_marker(written.config_path, *chosen));
        BYOK_CHANNEL_IN_FORCE.store(true);
        return result_of(written, chosen->base_url);
    });
}

Result<ApplyResult> apply_byok_config(std::string_view base_url, std::string_view api_key,
                                      const std::vector<std::string>& models, std::string_view plan) {
    TRY(authorize_local_byok_plan(plan));
    if (account::chatgpt_login_enabled()) {
        TRY(revert_to_native());
        return native_apply_result();
    }
    if (!base_url_allowed(base_url)) return fail(std::string(base_url_refused));
    const auto config = own_provider_config(base_url, api_key, models);
    return voice::with_start_admission([&]() -> Result<ApplyResult> {
        auto written = TRY(write_own_provider(config, config_without_models));
        if (auto migrated = history::migrate_sessions_to_quarn(written.catalog_models, written.default_model);
            migrated > 0)
            log::line("byok", fmt::format("migrated {} rollout(s) to quarn provider", migrated));
        BYOK_CHANNEL_IN_FORCE.store(true);
        return result_of(written, base_url);
    });
}

}  // namespace quarn::codex_config
