/*
 * Reads the access token from the keychain and turns a missing or empty item into the
 * not-signed-in error.
 */
#include "history/reports/stored_token.hpp"

#include "account/keychain.hpp"

namespace quarn::history {

Result<std::string> report_access_token() {
    auto stored = TRY(account::keychain_get(account::access_token_key));
    if (!stored || stored->empty()) return fail(std::string(report_not_signed_in));
    return std::move(*stored);
}

}  // namespace quarn::history
