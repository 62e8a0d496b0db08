#include "account/login_mode.hpp"

#include "account/handoff.hpp"
#include "account/keychain.hpp"
#include "commands/activity_log.hpp"

namespace quarn::account {

Result<void> set_chatgpt_mode_value(std::string_view value) {
    TRY(plain_set(chatgpt_login_mode_key, value));
    LOCAL_CONFIG_INTENT_GENERATION.fetch_add(1);
    return {};
}

void revoke_local_chatgpt_choice(std::string_view reason) {
    // A mode that could not be written is taken back again by the next run of the flow that called this.
    (void)set_chatgpt_mode_value("0");
    shell::record_activity("policy.chatgpt", "组织策略已收回「使用自己的 ChatGPT 订阅」，已切回组织通道", "ok",
                           json::Map{{"reason", std::string(reason)}, {"source", "policy"}});
}

}  // namespace quarn::account
