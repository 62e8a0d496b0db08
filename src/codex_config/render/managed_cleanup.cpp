#include "codex_config/render/managed_cleanup.hpp"

#include <system_error>
#include <vector>

#include "account/handoff.hpp"
#include "account/workspace_selection.hpp"
#include "codex_config/managed_blocks.hpp"
#include "codex_config/model_catalog.hpp"
#include "codex_config/render/config_file.hpp"
#include "codex_config/render/give_back.hpp"
#include "codex_control/codex_status.hpp"
#include "platform/paths.hpp"

namespace quarn::codex_config {
namespace {

constexpr std::string_view config_label = "config.toml managed 块";
constexpr std::string_view stub_label = "auth.json stub";
constexpr std::string_view catalog_label = "model catalog";
constexpr std::string_view nothing_removed = "无 quarn 改动需清理";
constexpr std::string_view handoff_text = "quarn cleanup handoff\n";

Result<void> write_handoff_marker() {
    auto path = account::handoff_path();
    if (!path) return {};
    std::error_code error;
    std::filesystem::create_directories(path->parent_path(), error);
    if (error) return fail(error.message());
    return replace_via_sibling(*path, handoff_text);
}

// Deleting files in a folder named relative to wherever the app was started is never giving back.
bool home_is_absolute() {
    auto home = shell::home();
    auto codex = shell::codex_home();
    return (!home || home->is_absolute()) && (!codex || codex->is_absolute());
}

std::string result_text(const std::vector<std::string_view>& removed) {
    if (removed.empty()) return std::string(nothing_removed);
    std::string text = "已清理：";
    for (std::size_t i = 0; i < removed.size(); ++i) text += std::string(i ? "、" : "") + std::string(removed[i]);
    return text;
}

}  // namespace

Result<std::string> cleanup_codex_managed() {
    if (codex_control::codex_running()) return fail(std::string(codex_running_error));
    if (!home_is_absolute()) return fail(std::string(relative_home_error));
    auto lock = TRY(account::hold_workspace_selection());
    TRY(stop_voice_for_give_back());

    std::vector<std::string_view> removed;
    std::vector<std::string> failures;
    GiveBackOutcome back = TRY(give_back_codex_files());
    if (back.config_changed) removed.push_back(config_label);
    if (back.stub_removed) removed.push_back(stub_label);
    if (auto home = shell::codex_home()) {
        std::filesystem::path catalog = *home / catalog_file_name;
        std::error_code error;
        if (std::filesystem::exists(catalog, error)) {
            if (std::filesystem::remove(catalog, error) || !error)
                removed.push_back(catalog_label);
            else
                failures.push_back(std::string(catalog_label) + " 删除失败: " + error.message());
        }
    }
    if (auto marker = write_handoff_marker(); !marker) failures.push_back("handoff 标记写入失败: " + marker.error());
    account::LOCAL_CONFIG_INTENT_GENERATION.fetch_add(1);
    if (!failures.empty()) {
        std::string text = removed.empty() ? std::string() : result_text(removed) + "；";
        for (std::size_t i = 0; i < failures.size(); ++i) text += (i ? "；" : "") + failures[i];
        return fail(std::move(text));
    }
    return result_text(removed);
}

}  // namespace quarn::codex_config
