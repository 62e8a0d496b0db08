/*
 * Writes receipt lines for acceptance runs of the Models view, and stays idle unless a launch
 * setting names a mode. An event passes the name list, the mode check and the receipt path check
 * before its values are gathered, limited and appended as one JSON line. The page reaches this
 * through two command rows, one to ask for the mode and one to record. Settings are read again for
 * each call, so no state is shared between events.
 */
#include "history/models_interaction.hpp"

#include <array>

#include "history/compiled_source.hpp"
#include "history/launch_values.hpp"
#include "platform/base/env.hpp"
#include "platform/base/launch_args.hpp"
#include "platform/base/unicode.hpp"
#include "platform/base/utf8.hpp"
#include "shell/fixture_receipts.hpp"

namespace quarn::history {
namespace {

constexpr std::array<std::string_view, 14> recorded_events{
    "models-app-started",
    "models-webview-page-load-finished",
    "models-navigation-hook-installed",
    "probe-command-returned",
    "models-page-ready",
    "models-actions-started",
    "model-action-started",
    "loading-visible",
    "loading-missing",
    "interaction-probe",
    "interaction-probe-failed",
    "result-event",
    "concurrency-routed",
    "concurrency-routing-failed",
};

constexpr std::size_t model_max_bytes = 96;
constexpr std::size_t detail_max_chars = 160;

// Surrounding white space is forgiven, case is not: " control " gives "control", while "Control"
// gives none.
std::optional<std::string> fixture_mode(std::string_view raw) {
    std::string_view trimmed = unicode::trim(raw);
    if (trimmed == "mutation" || trimmed == "control") return std::string(trimmed);
    return std::nullopt;
}

// The loop has no step of its own: decode_at moves pos past the character it decodes. Going by
// characters also finds white space outside ASCII.
bool holds_white_space(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();)
        if (unicode::is_white_space(utf8::decode_at(text, pos))) return true;
    return false;
}

// The limit counts bytes after trimming, so 32 characters of three bytes each still fit into 96. A
// name that breaks a rule is dropped whole, never shortened, because a cut name could pass for
// another model.
std::optional<std::string> receipt_model(std::optional<std::string_view> model) {
    if (!model) return std::nullopt;
    std::string_view trimmed = unicode::trim(*model);
    if (trimmed.empty() || trimmed.size() > model_max_bytes || holds_white_space(trimmed)) return std::nullopt;
    return std::string(trimmed);
}

// Repair comes first, so the cut is counted over valid UTF-8 and falls between characters. The
// limit is in characters, not bytes: 200 two-byte characters are cut to 160, which is 320 bytes.
std::optional<std::string> receipt_detail(std::optional<std::string_view> detail) {
    if (!detail) return std::nullopt;
    std::string text = utf8::repair(*detail);
    text.resize(utf8::prefix_bytes(text, detail_max_chars));
    return text;
}

}  // namespace

// A variable holding "off" gives no mode even beside "--quarn-models-interaction=control", because
// the first branch returns whatever fixture_mode says. This differs from usable_launch_value,
// where a blank variable gives way to the argument.
std::optional<std::string> models_interaction_acceptance_mode() {
    if (auto value = env::text("QUARN_MODELS_INTERACTION_MODE")) return fixture_mode(*value);
    if (auto value = launch_argument("--quarn-models-interaction=")) return fixture_mode(*value);
    return std::nullopt;
}

std::string models_interaction_candidate_version() {
    return usable_launch_value("QUARN_MODELS_INTERACTION_VERSION", "--quarn-models-interaction-version=")
        .value_or("unknown");
}

bool is_models_interaction_event(std::string_view event) {
    for (std::string_view name : recorded_events)
        if (name == event) return true;
    return false;
}

// The order of these assignments is the order in the file. Absent optional values are written as
// null, so every line has the same twelve members.
json::Record ModelsInteractionReceiptEvent::to_json() const {
    json::Record record = json::Record::object();
    record["schema"] = "quarn-models-native-interaction-v1";
    record["platform"] = "macos";
    record["mode"] = mode;
    record["candidate_version"] = candidate_version;
    record["candidate_source_sha"] = candidate_source_sha;
    record["build_source_sha"] = json::or_null(build_source_sha);
    record["compiled_source_sha"] = json::or_null(compiled_source_sha);
    record["artifact_sha256"] = json::or_null(artifact_sha256);
    record["event"] = event;
    record["model"] = json::or_null(model);
    record["elapsed_ms"] = elapsed_ms;
    record["detail"] = json::or_null(detail);
    return record;
}

// The event name is compared as it comes, without trimming, so a padded name is dropped.
void record_models_interaction_event(std::string_view event, std::optional<std::string_view> model,
                                     std::uint64_t elapsed_ms, std::optional<std::string_view> detail) {
    if (!is_models_interaction_event(event)) return;
    auto mode = models_interaction_acceptance_mode();
    if (!mode) return;
    // Comes after the mode check, so a run without a mode never gets as far as the receipt folder.
    if (!shell::fixture_receipt_path(models_interaction_receipt_file)) return;

    auto compiled = compiled_source_sha();
    // The candidate and build revisions are what the launch settings state, the compiled one is
    // what the binary itself carries, so a reader can compare them. The initializers must stay in
    // the order the struct declares its members.
    ModelsInteractionReceiptEvent receipt{
        .mode = *mode,
        .candidate_version = models_interaction_candidate_version(),
        .candidate_source_sha = usable_launch_value("QUARN_MODELS_INTERACTION_CANDIDATE_SOURCE_SHA",
                                                    "--quarn-models-interaction-candidate-source-sha=")
                                    .value_or("unknown"),
        .build_source_sha =
            usable_launch_value("QUARN_MODELS_INTERACTION_SOURCE_SHA", "--quarn-models-interaction-source-sha="),
        .compiled_source_sha = compiled ? std::optional<std::string>(*compiled) : std::nullopt,
        .artifact_sha256 = usable_launch_value("QUARN_MODELS_INTERACTION_ARTIFACT_SHA256",
                                               "--quarn-models-interaction-artifact-sha256="),
        .event = std::string(event),
        .model = receipt_model(model),
        .elapsed_ms = elapsed_ms,
        .detail = receipt_detail(detail),
    };
    shell::append_fixture_receipt(models_interaction_receipt_file, json::dump(receipt.to_json()));
}

// For version "1.2.0" in a build without a revision this gives
// "package_version=1.2.0;compiled_source_sha=unknown".
std::string models_app_started_detail(std::string_view package_version) {
    std::string detail = "package_version=";
    detail.append(package_version).append(";compiled_source_sha=");
    detail.append(compiled_source_sha().value_or("unknown"));
    return detail;
}

void bind_fixture_commands(shell::CommandHandlers& handlers) {
    shell::bind_row(handlers, "models_interaction_fixture_mode",
                    [](const shell::CommandArgs&, const AppHandle&) -> Result<std::string> {
                        auto mode = models_interaction_acceptance_mode();
                        return json::string_text_or_null(mode);
                    });
    shell::bind_row(handlers, "models_interaction_record",
                    [](const shell::CommandArgs& args, const AppHandle&) -> Result<std::string> {
                        auto elapsed_ms = args.optional_u64("elapsedMs");
                        const std::string& event = args.text("event");
                        // The page gets "null" whether or not a line was written, so it cannot
                        // tell a dropped event from a recorded one. A missing elapsedMs drops the
                        // event instead of recording a time of 0.
                        if (!elapsed_ms || !is_models_interaction_event(event)) return std::string("null");
                        record_models_interaction_event(event, args.optional_text("model"), *elapsed_ms,
                                                        args.optional_text("detail"));
                        return std::string("null");
                    });
}

}  // namespace quarn::history
