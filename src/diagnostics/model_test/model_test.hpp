// model_test.hpp — testing one model through the gateway at each reasoning effort it declares.
// The gateway configuration comes from the admin server; each probe is one small non-streaming
// Responses request. Every test ends in one "model.test" activity record. In the models-interaction
// fixture mode a fixed synthetic pass comes back instead, without any request.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "account/me_config.hpp"
#include "diagnostics/model_test/model_test_result.hpp"

namespace quarn::history {

inline constexpr std::string_view chatgpt_native_base_url = "chatgpt-native";
inline constexpr std::string_view chatgpt_native_not_probed =
    "chatgpt-native 登录模式走原生 session，不适用 Responses 探针";
inline constexpr std::string_view model_test_activity_type = "model.test";
inline constexpr int model_probe_timeout_seconds = 15;
inline constexpr std::chrono::milliseconds effort_probe_pause{250};

// The efforts stored under the model id, else its "."→"-" form, else its "gpt-5-6-"→"gpt-5.6-" form,
// copied as they are; empty when no key is present. No default list.
std::vector<std::string> model_test_efforts(std::string_view model,
                                            const std::map<std::string, std::vector<std::string>, std::less<>>& levels);

// The probes against a fetched configuration (no fixture check, no activity record).
ModelTestResult probe_model(const account::MeConfig& config, std::string_view model);

// The synthetic pass of the fixture mode, after its wait (420 ms, 280 ms for ids ending in "terra").
ModelTestResult fixture_model_test(std::string_view model);

// The whole test on the caller's thread: the fixture pass, or the fetch and the probes; then the
// activity record.
ModelTestResult run_model_test(std::string_view admin_url, std::string_view model);

}  // namespace quarn::history
