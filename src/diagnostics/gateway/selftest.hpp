// selftest.hpp — the connection self-test: where between the stored sign-in and a real streaming
// request does the chain to the gateway break? Five steps in a fixed order (stored token, per-user
// configuration, Codex's provider block, gateway token, one streaming request); a step whose failure
// makes the rest meaningless ends the run. Every quoted body, error and address is redacted.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.hpp"

namespace quarn::history {

struct SelftestStep {
    std::string step{};
    bool ok = false;
    std::optional<std::uint16_t> http_status{};
    std::string detail{};

    bool operator==(const SelftestStep&) const = default;
};

// step, ok, http_status (null when none), detail.
json::Record to_json(const SelftestStep& step);
json::Record to_json(const std::vector<SelftestStep>& steps);

// The model and effort the streaming request tries.
struct SelftestProbeSelection {
    std::string model{};
    std::optional<std::string> effort{};
};

// The fifth step's title for a selection.
std::string selftest_probe_step(const SelftestProbeSelection& selection, bool english);

inline constexpr std::chrono::milliseconds selftest_limit{120'000};

// English when `lang` is exactly "en". Blocks for as long as its requests take, never longer than about
// `limit` in all: a step that would start after it, or whose request it cut short, says so. Never fails
// as a whole.
std::vector<SelftestStep> run_gateway_selftest(std::string_view admin_url, std::string_view lang,
                                               std::chrono::milliseconds limit = selftest_limit);

}  // namespace quarn::history
