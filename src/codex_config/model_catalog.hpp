// model_catalog.hpp — quarn-model-catalog.json in the Codex home: the models the gateway offers.
// config.toml points Codex at it; Codex refuses to start with an empty or broken one, so a failed
// write never leaves one behind.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "codex_config/reasoning_levels.hpp"
#include "platform/base/result.hpp"

namespace quarn::codex_config {

inline constexpr std::string_view catalog_file_name = "quarn-model-catalog.json";
inline constexpr std::string_view empty_model_list =
    "模型列表为空，跳过写入 catalog（保留既有有效配置，避免 Codex 启动报错）";

struct CatalogWritten {
    std::vector<std::string> models;
    std::filesystem::path path;
};

// The catalog's bytes for already normalised ids: pretty-printed, sorted keys, no final newline.
std::string catalog_text(const std::vector<std::string>& ids, const LevelMap& levels);

// Normalises the models and replaces the catalog through a temporary sibling; on any failure the
// catalog that was there stays as it was.
[[nodiscard]] Result<CatalogWritten> write_catalog(const std::vector<std::string>& models, const LevelMap& levels);

}  // namespace quarn::codex_config
