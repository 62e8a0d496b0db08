// byok_kit.hpp — channels as the page sends them, and the confirmed plan set for one test.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "account/byok_plan.hpp"
#include "codex_config/byok/channel.hpp"

namespace quarn::testkit {

inline codex_config::ByokChannel channel(std::string id, std::string path = "direct", std::int32_t priority = 0) {
    return {.id = id,
            .name = "Channel " + id,
            .provider = "openai",
            .base_url = "https://page.example/v1",
            .api_key = "sk-own-" + id,
            .models = {"gpt-5.5"},
            .path = std::move(path),
            .priority = priority,
            .fallback_enabled = false,
            .enabled = true};
}

// Sets the plan the server confirmed and forgets it again at the end of the test.
struct ConfirmedPlan {
    explicit ConfirmedPlan(std::optional<codex_config::WorkspaceByokPlan> plan) {
        *codex_config::ACTIVE_BYOK_PLAN.lock().guard = plan;
    }
    ~ConfirmedPlan() { codex_config::clear_active_byok_plan(); }
};

}  // namespace quarn::testkit
