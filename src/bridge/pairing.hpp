// pairing.hpp — the six-digit code a phone presents as x-pair, and the lock after too many wrong ones.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quarn::bridge {

inline constexpr std::uint32_t wrong_codes_before_lock = 7;  // the next wrong one locks
inline constexpr std::uint64_t lock_seconds = 60;

// Six decimal digits from the system's secure source, leading zeros kept.
std::string make_pair_code();

// Whether `offered` is the code, in time that does not depend on where they differ.
bool code_matches(std::string_view offered, std::string_view code);

enum class Gate { open, locked, unpaired };

// Decides one API request from every x-pair value it carries and moves the counters of the state:
// locked while PAIR_LOCK_UNTIL is after `now`; open only for exactly one header holding the code (which
// clears the count); otherwise unpaired, and any header at all counts one wrong code, the one after
// `wrong_codes_before_lock` setting the lock. Several headers never pair: one request could otherwise
// try many codes.
Gate pass_gate(std::span<const std::string> offered, std::string_view code, std::uint64_t now);

}  // namespace quarn::bridge
