#include "account/login_status.hpp"

#include "account/keychain.hpp"
#include "fixtures/onboarding_fixture.hpp"
#include "fixtures/models_interaction.hpp"

namespace quarn::account {
namespace {

constexpr std::string_view session_stored_marker = "session";

}  // namespace

Result<std::optional<std::string>> get_logged_in_user_blocking() {
    if (history::models_interaction_acceptance_mode()) return std::optional<std::string>("controlled-models-user");
    if (codex_control::codex_onboarding_acceptance_mode())
        return std::optional<std::string>("controlled-onboarding-user");
    auto refresh = TRY(keychain_get(refresh_token_key));
    if (refresh) return std::optional<std::string>(refresh->empty() ? "" : std::string(session_stored_marker));
    return keychain_get(user_id_key);
}

}  // namespace quarn::account
