#include "codex_config/sync/keeper.hpp"

#include <thread>

#include <fmt/format.h>

#include "account/byok_plan.hpp"
#include "account/keychain.hpp"
#include "build_settings.hpp"
#include "codex_config/sync/ensure_flow.hpp"
#include "platform/base/env.hpp"
#include "platform/log.hpp"
#include "platform/thread.hpp"

namespace quarn::codex_config {

std::string keeper_admin_base() {
    return env::text("QUARN_ADMIN_URL").value_or(std::string(build_settings::admin_origin));
}

void keeper_pass(std::string_view admin_base) {
    auto stored = account::keychain_get(account::refresh_token_key);
    if (!stored || !*stored) return;
    if (BYOK_CHANNEL_IN_FORCE.load()) {
        log::line("keeper", "byok channel in force; gateway configuration left alone");
        return;
    }
    auto applied = ensure_augmentations(admin_base);
    if (applied)
        log::line("keeper", fmt::format("ok ({} models, {} plugins)", applied->models_written, applied->plugins_enabled));
    else
        log::line("keeper", applied.error());
}

void run_keeper(const KeeperSleep& sleep, KeeperTiming timing) {
    const std::string admin_base = keeper_admin_base();
    if (!sleep(timing.first_delay)) return;
    do {
        keeper_pass(admin_base);
    } while (sleep(timing.period));
}

Result<void> start_keeper() {
    return start_thread("keeper", [] {
        run_keeper([](std::chrono::seconds wait) {
            std::this_thread::sleep_for(wait);
            return true;
        });
    });
}

}  // namespace quarn::codex_config
