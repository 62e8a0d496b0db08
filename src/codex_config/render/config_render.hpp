// config_render.hpp — the text of config.toml as the writer renders it, without any I/O: the caller
// gathers what the file system and the environment say and passes it in.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/me_config.hpp"
#include "account/policy.hpp"
#include "codex_config/curated_source.hpp"

namespace quarn::codex_config {

struct RenderInputs {
    std::string_view old_text{};
    std::string_view default_model{};
    std::filesystem::path catalog_path{};
    std::optional<CuratedPlugins> local_marketplace{};
    std::vector<std::string> disabled_plugins{};
    bool web_search = false;
    std::optional<std::filesystem::path> curated_source{};
    std::optional<std::filesystem::path> automation_tool{};
    std::vector<std::filesystem::path> trusted_projects{};  // full paths, in order
};

// The final text (no line break after the provider end marker); not yet checked as TOML.
std::string render_codex_config(const RenderInputs& inputs, const account::MeConfig& config,
                                const account::PolicyEnforce& policy);

}  // namespace quarn::codex_config
