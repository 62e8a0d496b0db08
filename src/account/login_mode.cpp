#include "account/login_mode.hpp"

#include "account/handoff.hpp"
#include "account/keychain.hpp"

namespace quarn::account {

Result<void> set_chatgpt_mode_value(std::string_view value) {
    TRY(plain_set(chatgpt_login_mode_key, value));
    LOCAL_CONFIG_INTENT_GENERATION.fetch_add(1);
    return {};
}

}  // namespace quarn::account
