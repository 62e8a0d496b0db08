// bundle_sections.hpp — the diagnostic bundle's sections from what was gathered, each as lines ending
// in a line feed, without its heading. Every text copied from a file or a record is redacted.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/activity_log.hpp"
#include "diagnostics/gateway/selftest.hpp"

namespace quarn::history {

inline constexpr std::size_t bundle_errors_shown = 5;
inline constexpr std::size_t bundle_detail_chars = 300;
inline constexpr std::string_view redacted_bearer_line = "experimental_bearer_token = [redacted]";

struct SystemFacts {
    std::string os_version{};
    std::string client_version{};
    std::optional<std::string> codex_version{};
    std::string device_id{};
    std::string workspace{};
};

// "== title ==", after an empty line unless it is the first section.
std::string section_heading(std::string_view title, bool first);

std::string system_section(const SystemFacts& facts);

// The model, provider, effort and base_url lines of config.toml, the bearer-token line as a fixed
// text; the unreadable label when there is no text.
std::string config_section(const std::optional<std::string>& config_toml, bool english);

// The five newest failed events, or the no-errors label.
std::string recent_errors_section(std::vector<shell::ActivityEvent> events, bool english);

std::string selftest_section(const std::vector<SelftestStep>& steps);

}  // namespace quarn::history
