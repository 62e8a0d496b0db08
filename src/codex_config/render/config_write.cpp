#include "codex_config/render/config_write.hpp"

#include <system_error>

#include "codex_config/automation_skill.hpp"
#include "codex_config/disabled_plugins.hpp"
#include "codex_config/file_replace.hpp"
#include "codex_config/render/config_file.hpp"
#include "codex_config/render/config_render.hpp"
#include "codex_config/render/give_back_record.hpp"
#include "codex_config/text_file.hpp"
#include "codex_config/web_search_pass.hpp"
#include "history/reports/error_report.hpp"
#include "platform/paths.hpp"
#include "platform/toml_read.hpp"
#include "voice/process_slot.hpp"

namespace quarn::codex_config {
namespace {

constexpr std::string_view no_home = "无法解析 HOME";
constexpr std::string_view selfcheck_failed = "生成的 config.toml 自校验失败，已拒绝写入（保留原文件）: ";
constexpr std::string_view selfcheck_report_kind = "config_selfvalidate";
constexpr std::string_view trusted_folder_names[] = {"workspace", "Documents", "Desktop", "Projects"};

std::vector<std::filesystem::path> trusted_projects() {
    std::vector<std::filesystem::path> found;
    auto home = shell::home();
    if (!home) return found;
    for (std::string_view name : trusted_folder_names) {
        std::error_code error;
        std::filesystem::path entry = *home / name;
        if (std::filesystem::exists(entry, error)) found.push_back(entry);
    }
    return found;
}

}  // namespace

Result<std::filesystem::path> write_codex_config(const account::MeConfig& config, std::string_view default_model,
                                                 const std::filesystem::path& catalog_path,
                                                 const std::optional<CuratedPlugins>& local_marketplace,
                                                 const account::PolicyEnforce& policy,
                                                 const std::optional<account::WorkspaceSelection>& selection) {
    auto home = shell::codex_home();
    if (!home) return fail(std::string(no_home));
    std::filesystem::path target = *home / "config.toml";
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) return fail(io_error_text(error));

    std::string old_text = TRY(read_config_toml(target));

    RenderInputs inputs{
        .old_text = old_text,
        .default_model = default_model,
        .catalog_path = catalog_path,
        .local_marketplace = local_marketplace,
        .disabled_plugins = local_marketplace ? read_disabled_plugins() : std::vector<std::string>{},
        .web_search = installed_codex_web_search_switch(),
        .curated_source = quarn_curated_source(),
        .automation_tool = automation_cli_binary(),
        .trusted_projects = trusted_projects(),
    };
    std::string text = render_codex_config(inputs, config, policy);

    std::string parse_error;
    if (!parse_toml(text, &parse_error)) {
        std::string message = std::string(selfcheck_failed) + parse_error;
        history::report_error(message, std::nullopt, std::string(selfcheck_report_kind));
        return fail(std::move(message));
    }

    auto lock = TRY(account::lock_workspace_selection(selection));
    TRY(replace_config_keeping_give_back(*home, old_text, text));

    TRY(voice::configuration_changed(target, config.base_url, config.token));
    write_automation_skill(target.parent_path());
    return target;
}

}  // namespace quarn::codex_config
