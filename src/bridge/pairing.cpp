#include "bridge/pairing.hpp"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>

#include "bridge/bridge_state.hpp"

namespace quarn::bridge {

std::string make_pair_code() {
    if (sodium_init() < 0) std::abort();  // no secure randomness: no code could be trusted
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06u", static_cast<unsigned>(randombytes_uniform(1'000'000)));
    return digits;
}

bool code_matches(std::string_view offered, std::string_view code) {
    // Only the length may show, and every code has the same length.
    if (offered.size() != code.size() || code.empty()) return false;
    return sodium_memcmp(offered.data(), code.data(), code.size()) == 0;
}

Gate pass_gate(std::span<const std::string> offered, std::string_view code, std::uint64_t now) {
    if (PAIR_LOCK_UNTIL.load() > now) return Gate::locked;
    if (offered.size() == 1 && code_matches(offered.front(), code)) {
        PAIR_FAILS.store(0);
        return Gate::open;
    }
    if (offered.empty()) return Gate::unpaired;
    // One atomic add, so only one request can be the one that locks.
    if (PAIR_FAILS.fetch_add(1) >= wrong_codes_before_lock) {
        PAIR_LOCK_UNTIL.store(now + lock_seconds);
        PAIR_FAILS.store(0);
    }
    return Gate::unpaired;
}

}  // namespace quarn::bridge
