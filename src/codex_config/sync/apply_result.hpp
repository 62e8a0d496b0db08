// apply_result.hpp — what a configuration apply answers: the ensure result, the resync result and the
// "config-applied" payload, each serialised with its keys in declared order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"

namespace quarn::codex_config {

// The base_url of a result while Codex keeps its own login.
inline constexpr std::string_view native_base_url = "chatgpt-native";

struct ApplyResult {
    std::uint64_t models_written = 0;
    std::uint64_t plugins_enabled = 0;
    std::string base_url{};
    std::string config_path{};
    std::optional<std::string> workspace_id{};

    json::Record to_json() const;
};

struct ResyncResult {
    bool ok = true;
    std::string base_url{};
    std::string config_path{};
    std::uint64_t models = 0;
    std::optional<std::string> workspace_id{};
    bool token_changed = false;

    json::Record to_json() const;
};

// Exactly one of result and error is set.
struct ConfigApplied {
    bool ok = false;
    std::optional<ApplyResult> result{};
    std::optional<std::string> error{};

    static ConfigApplied from(const Result<ApplyResult>& outcome);
    json::Record to_json() const;
};

// Codex on its own login: nothing written, config_path the Codex home's config.toml (empty without a
// home folder).
ApplyResult native_apply_result();

}  // namespace quarn::codex_config
