#include "codex_config/byok/channel_store.hpp"

#include "account/byok_plan.hpp"
#include "account/keychain.hpp"
#include "codex_config/byok/validation.hpp"

namespace quarn::codex_config {

Result<std::vector<ByokChannel>> list_byok_channels(std::string_view plan) {
    TRY(authorize_local_byok_plan(plan));
    auto stored = TRY(account::keychain_get(account::byok_channels_key));
    if (!stored) return std::vector<ByokChannel>{};
    auto parsed = json::parse_strict_ordered(*stored);
    if (!parsed) return fail(std::string(stored_channels_corrupt));
    auto channels = read_byok_channels(*parsed);
    if (!channels) return fail(std::string(stored_channels_corrupt));
    TRY(validate_local_byok_channels(*channels, plan));
    return std::move(*channels);
}

// json::dump cannot fail (bad UTF-8 is replaced), so the list always serialises.
Result<std::vector<ByokChannel>> save_byok_channels(std::vector<ByokChannel> channels, std::string_view plan) {
    TRY(authorize_local_byok_plan(plan));
    TRY(validate_local_byok_channels(channels, plan));
    TRY(account::keychain_set(account::byok_channels_key, json::dump(channels_json(channels))));
    return channels;
}

}  // namespace quarn::codex_config
