#include "diagnostics/model_test/model_test_result.hpp"

namespace quarn::history {

json::Record to_json(const EffortProbe& probe) {
    json::Record out;
    out["effort"] = probe.effort;
    out["result"] = to_json(probe.result);
    return out;
}

json::Record to_json(const ModelTestResult& test) {
    json::Record efforts = json::Record::array();
    for (const EffortProbe& probe : test.efforts) efforts.push_back(to_json(probe));
    json::Record out;
    out["model"] = test.model;
    out["ok"] = test.ok;
    out["result"] = test.result ? to_json(*test.result) : json::Record(nullptr);
    out["efforts"] = std::move(efforts);
    out["error"] = json::or_null(test.error);
    return out;
}

json::Map effort_row(const EffortProbe& probe) {
    return json::Map{{"effort", probe.effort},
                     {"http_status", probe.result.http_status},
                     {"latency_ms", probe.result.latency_ms},
                     {"ok", probe.result.ok},
                     {"upstream_error", json::or_null<json::Map>(probe.result.upstream_error)}};
}

}  // namespace quarn::history
