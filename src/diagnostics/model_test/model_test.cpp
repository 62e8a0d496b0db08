#include "diagnostics/model_test/model_test.hpp"

#include <thread>

#include "codex_config/reasoning_levels.hpp"
#include "commands/activity_log.hpp"
#include "diagnostics/gateway/responses_probe.hpp"
#include "fixtures/models_interaction.hpp"
#include "text/redaction.hpp"

namespace quarn::history {
namespace {

constexpr std::chrono::milliseconds fixture_wait{420};
constexpr std::chrono::milliseconds fixture_wait_terra{280};
constexpr std::chrono::milliseconds fixture_latency_gap{20};

ModelTestResult without_probe(std::string_view model, std::string error) {
    return ModelTestResult{.model = std::string(model), .error = std::move(error)};
}

std::string dashed(std::string_view model) {
    std::string out(model);
    for (char& c : out)
        if (c == '.') c = '-';
    return out;
}

void record_model_test(const ModelTestResult& test) {
    json::Map rows = json::Map::array();
    for (const EffortProbe& probe : test.efforts) rows.push_back(effort_row(probe));
    json::Map payload{{"model", test.model}, {"efforts", std::move(rows)}};
    shell::record_activity(model_test_activity_type, "模型测试 · " + test.model, test.ok ? "ok" : "failed",
                           std::move(payload), test.error);
}

}  // namespace

std::vector<std::string> model_test_efforts(
    std::string_view model, const std::map<std::string, std::vector<std::string>, std::less<>>& levels) {
    for (const std::string& key : codex_config::model_setting_keys(model)) {
        auto found = levels.find(key);
        if (found != levels.end()) return found->second;
    }
    return {};
}

ModelTestResult probe_model(const account::MeConfig& config, std::string_view model) {
    if (config.base_url == chatgpt_native_base_url) return without_probe(model, std::string(chatgpt_native_not_probed));
    auto probe = [&](const std::optional<std::string>& effort) {
        ProbeResult result = probe_responses(config.base_url, config.token, model, effort, model_probe_timeout_seconds);
        // The error body goes to the page and the activity log: a gateway may echo the token in it.
        if (result.upstream_error) mask_held_secret(*result.upstream_error, config.token);
        return result;
    };
    ModelTestResult test{.model = std::string(model)};
    std::vector<std::string> efforts = model_test_efforts(model, config.supported_reasoning_levels);
    if (efforts.empty()) {
        test.result = probe(std::nullopt);
        test.ok = test.result->ok;
        return test;
    }
    for (const std::string& effort : efforts) {
        if (!test.efforts.empty()) std::this_thread::sleep_for(effort_probe_pause);
        test.efforts.push_back({effort, probe(effort)});
    }
    test.result = test.efforts.front().result;
    for (const EffortProbe& done : test.efforts)
        if (done.result.ok) {
            test.ok = true;
            test.result = done.result;
            break;
        }
    return test;
}

ModelTestResult fixture_model_test(std::string_view model) {
    bool terra = model.size() >= 5 && model.ends_with("terra");
    auto wait = terra ? fixture_wait_terra : fixture_wait;
    std::this_thread::sleep_for(wait);
    ProbeResult result{.ok = true,
                       .latency_ms = static_cast<std::uint64_t>((wait - fixture_latency_gap).count()),
                       .http_status = 200,
                       .provider = "fixture",
                       .response_id = "fixture-" + dashed(model)};
    return ModelTestResult{.model = std::string(model), .ok = true, .result = result};
}

ModelTestResult run_model_test(std::string_view admin_url, std::string_view model) {
    ModelTestResult test;
    if (models_interaction_acceptance_mode()) {
        test = fixture_model_test(model);
    } else if (auto config = account::fetch_me_config(admin_url)) {
        test = probe_model(*config, model);
    } else {
        test = without_probe(model, config.error());
    }
    record_model_test(test);
    return test;
}

}  // namespace quarn::history
