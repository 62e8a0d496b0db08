#include "diagnostics/bundle_sections.hpp"

#include <array>

#include "diagnostics/bundle_texts.hpp"
#include "history/activity/activity_read.hpp"
#include "platform/base/unicode.hpp"
#include "shell/text.hpp"
#include "text/redaction.hpp"

namespace quarn::history {
namespace {

// Compared byte for byte: "model=" and "[model_providers.quarn]" are not among them.
constexpr std::array<std::string_view, 4> kept_config_prefixes{"model_provider", "model =", "model_reasoning_effort",
                                                               "base_url"};
constexpr std::string_view bearer_prefix = "experimental_bearer_token";

// A copied text redacted first, so that the cut can never leave half a credential behind.
std::string shown(std::string_view text) {
    return shell::truncate_chars(sanitize_diagnostic_text(text), bundle_detail_chars);
}

}  // namespace

std::string section_heading(std::string_view title, bool first) {
    return (first ? "== " : "\n== ") + std::string(title) + " ==\n";
}

std::string system_section(const SystemFacts& facts) {
#if defined(__x86_64__)
    constexpr std::string_view arch = "x86_64";
#elif defined(__aarch64__)
    constexpr std::string_view arch = "aarch64";
#else
    constexpr std::string_view arch = "unknown";
#endif
    std::string text = "OS: macos " + facts.os_version + " (" + std::string(arch) + ")\n";
    text += "quarn: v" + facts.client_version + "\n";
    if (facts.codex_version) text += "codex: " + *facts.codex_version + "\n";
    text += "deviceId: " + facts.device_id + "\n";
    text += "activeWorkspaceId: " + facts.workspace + "\n";
    return text;
}

std::string config_section(const std::optional<std::string>& config_toml, bool english) {
    if (!config_toml) return std::string(bundle_text::config_unreadable.in(english)) + "\n";
    std::string text;
    std::string_view rest = *config_toml;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view raw = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (raw.ends_with('\r')) raw.remove_suffix(1);
        std::string_view line = unicode::trim(raw);
        if (line.starts_with(bearer_prefix)) {
            text += std::string(redacted_bearer_line) + "\n";
            continue;
        }
        for (std::string_view prefix : kept_config_prefixes)
            if (line.starts_with(prefix)) {
                // A dotted key or an inline table can carry the token on a kept line.
                text += sanitize_diagnostic_text(line) + "\n";
                break;
            }
    }
    return text;
}

std::string recent_errors_section(std::vector<shell::ActivityEvent> events, bool english) {
    events = keep_failed(std::move(events));
    if (events.empty()) return std::string(bundle_text::no_errors.in(english)) + "\n";
    sort_newest_first(events);
    std::string text;
    for (std::size_t i = 0; i < events.size() && i < bundle_errors_shown; ++i) {
        const auto& event = events[i];
        text += "[" + sanitize_diagnostic_text(event.ts) + "] " + sanitize_diagnostic_text(event.type) + " " +
                shown(event.error ? *event.error : event.summary) + "\n";
    }
    return text;
}

std::string selftest_section(const std::vector<SelftestStep>& steps) {
    std::string text;
    for (const auto& step : steps) {
        text += step.ok ? "OK  " : "FAIL";
        text += " " + step.step;
        if (step.http_status) text += " [HTTP " + std::to_string(*step.http_status) + "]";
        text += ": " + shown(step.detail) + "\n";
    }
    return text;
}

}  // namespace quarn::history
