// models_interaction.hpp — the models-interaction acceptance mode and its receipt lines.
// An acceptance run of the Models view sets a mode ("mutation" or "control"); while it is set the app
// appends one line per observed step to models-interaction-v1.jsonl in the fixture receipt folder.
// Without a mode nothing here has an effect and no folder is created.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/json.hpp"
#include "commands/dispatcher.hpp"

namespace quarn::history {

inline constexpr std::string_view models_interaction_receipt_file = "models-interaction-v1.jsonl";

// "mutation" or "control", read afresh on every call. QUARN_MODELS_INTERACTION_MODE, when set and
// valid UTF-8, decides alone (even empty); else the first "--quarn-models-interaction=" argument.
std::optional<std::string> models_interaction_acceptance_mode();

// The candidate version, or "unknown"; never empty.
std::string models_interaction_candidate_version();

// The 14 event names that are recorded; every other name is dropped.
bool is_models_interaction_event(std::string_view event);

// One receipt line; to_json keeps the members in file order.
struct ModelsInteractionReceiptEvent {
    std::string mode{};
    std::string candidate_version{};
    std::string candidate_source_sha{};
    std::optional<std::string> build_source_sha{};
    std::optional<std::string> compiled_source_sha{};
    std::optional<std::string> artifact_sha256{};
    std::string event{};
    std::optional<std::string> model{};
    std::uint64_t elapsed_ms = 0;
    std::optional<std::string> detail{};

    json::Record to_json() const;
};

// Appends one receipt when `event` is one of the 14 names and a mode is set. The model is trimmed and
// kept only when it is 1 to 96 bytes without white space; the detail is cut to 160 characters.
// Never fails towards the caller.
void record_models_interaction_event(std::string_view event, std::optional<std::string_view> model,
                                     std::uint64_t elapsed_ms, std::optional<std::string_view> detail);

// The detail of "models-app-started": "package_version=" + version + ";compiled_source_sha=" + the
// compiled revision or "unknown".
std::string models_app_started_detail(std::string_view package_version);

// models_interaction_fixture_mode and models_interaction_record.
void bind_fixture_commands(shell::CommandHandlers& handlers);

}  // namespace quarn::history
