// model_test_result.hpp — what one model test found: a probe per reasoning effort, or one without.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "diagnostics/gateway/probe_result.hpp"
#include "platform/base/json.hpp"

namespace quarn::history {

struct EffortProbe {
    std::string effort{};
    ProbeResult result{};
};

struct ModelTestResult {
    std::string model{};
    bool ok = false;
    std::optional<ProbeResult> result{};  // none when no probe ran
    std::vector<EffortProbe> efforts{};   // in probing order
    std::optional<std::string> error{};   // why no probe ran
};

// {"effort","result"}, in this order.
json::Record to_json(const EffortProbe& probe);
// {"model","ok","result","efforts","error"}, in this order.
json::Record to_json(const ModelTestResult& test);

// The activity row of one effort probe: effort, http_status, latency_ms, ok, upstream_error (null when
// there is none), keys sorted; provider and response id stay out.
json::Map effort_row(const EffortProbe& probe);

}  // namespace quarn::history
