#include "codex_config/render/managed_cleanup.hpp"

#include <fstream>
#include <system_error>
#include <vector>

#include "account/handoff.hpp"
#include "account/workspace_selection.hpp"
#include "codex_config/config_text.hpp"
#include "codex_config/managed_blocks.hpp"
#include "codex_config/model_catalog.hpp"
#include "codex_config/render/config_file.hpp"
#include "codex_config/render/give_back.hpp"
#include "codex_control/codex_status.hpp"
#include "shell/paths.hpp"

namespace quarn::codex_config {
namespace {

constexpr std::string_view config_label = "config.toml managed 块";
constexpr std::string_view stub_label = "auth.json stub";
constexpr std::string_view catalog_label = "model catalog";
constexpr std::string_view nothing_removed = "无 quarn 改动需清理";
constexpr std::string_view handoff_text = "quarn cleanup handoff\n";

void write_handoff_marker() {
    auto path = account::handoff_path();
    if (!path) return;
    std::error_code ignored;
    std::filesystem::create_directories(path->parent_path(), ignored);
    std::ofstream(*path, std::ios::binary | std::ios::trunc) << handoff_text;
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
    auto lock = TRY(account::hold_workspace_selection());
    TRY(stop_voice_for_give_back());

    std::vector<std::string_view> removed;
    if (auto path = codex_config_path()) {
        if (auto text = read_existing_text(*path)) {
            std::string kept = native_config_text(*text);
            if (trimmed(kept) != trimmed(*text)) {
                TRY(replace_via_sibling(*path, kept));
                removed.push_back(config_label);
            }
        }
    }
    if (remove_auth_stub()) removed.push_back(stub_label);
    if (auto home = shell::codex_home()) {
        std::filesystem::path catalog = *home / catalog_file_name;
        std::error_code error;
        if (std::filesystem::exists(catalog, error)) {
            std::filesystem::remove(catalog, error);
            removed.push_back(catalog_label);
        }
    }
    write_handoff_marker();
    account::LOCAL_CONFIG_INTENT_GENERATION.fetch_add(1);
    return result_text(removed);
}

}  // namespace quarn::codex_config
