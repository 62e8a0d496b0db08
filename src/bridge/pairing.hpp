// pairing.hpp — the six-digit code a phone presents as x-pair, the session a paired phone carries
// after that, and the lock-outs that keep the code from being worn down: per peer address after too
// many wrong codes, and a new code for everyone after too many across all peers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarn::bridge {

inline constexpr std::uint32_t wrong_codes_before_lock = 7;  // the next wrong one locks that peer
inline constexpr std::uint64_t lock_seconds = 60;
// Wrong codes from all peers together that the code survives; the next one replaces it.
inline constexpr std::uint32_t wrong_codes_before_new_code = 19;
// A paired phone's later requests carry the session it was handed instead of the code.
inline constexpr std::string_view session_header = "x-session";

// Six decimal digits from the system's secure source, leading zeros kept.
std::string make_pair_code();

// 128 random bits as 32 lower-case hex digits.
std::string make_session_token();

// Whether `offered` is the code, in time that does not depend on where they differ.
bool code_matches(std::string_view offered, std::string_view code);

// A new code for a new run: every count, lock and session goes. `on_new_code` hears each code that
// replaces this one later, on the request's thread.
void pairing_begin(std::string code, std::function<void(const std::string&)> on_new_code = {});

struct Offer {
    std::span<const std::string> codes{};      // every x-pair value
    std::span<const std::string> sessions{};   // every x-session value
    std::string_view peer{};                   // the client's address
};

enum class Gate { open, locked, unpaired };

struct Passed {
    Gate gate = Gate::unpaired;
    std::optional<std::string> session{};  // handed out when the code opened the gate
};

// Decides one API request and moves the counts. Exactly one known session opens, whatever else.
// Otherwise: locked while the peer's lock runs; open for exactly one header holding the code (which
// clears the peer's count and hands out a session); else unpaired, and any x-pair at all counts one
// wrong code for the peer and for the total: the one after `wrong_codes_before_lock` locks the peer,
// the one after `wrong_codes_before_new_code` replaces the code. Several headers never pair: one
// request could otherwise try many codes.
Passed pass_gate(const Offer& offer, std::uint64_t now);

// Unix seconds until which `peer` is locked out; 0: not locked.
std::uint64_t peer_lock_until(std::string_view peer);

}  // namespace quarn::bridge
