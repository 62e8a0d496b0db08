#include "bridge/pairing.hpp"

#include <sodium.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "bridge/bridge_state.hpp"

namespace quarn::bridge {
namespace {

constexpr std::size_t max_sessions = 16;  // the oldest goes first
constexpr std::size_t max_peers = 1024;   // past this, peers without a count or a running lock are forgotten

struct PeerRecord {
    std::uint32_t fails = 0;
    std::uint64_t lock_until = 0;
};

struct PairingState {
    std::mutex mutex{};
    std::string code{};
    std::function<void(const std::string&)> on_new_code{};
    std::map<std::string, PeerRecord, std::less<>> peers{};
    std::vector<std::string> sessions{};
};

PairingState& state() {
    static PairingState* s = new PairingState;  // never destroyed: request threads may outlive main
    return *s;
}

void ensure_sodium() {
    if (sodium_init() < 0) std::abort();  // no secure randomness: no code could be trusted
}

bool known_session(const PairingState& s, std::string_view offered) {
    bool found = false;
    for (const auto& token : s.sessions) found |= code_matches(offered, token);
    return found;
}

void forget_idle_peers(PairingState& s, std::uint64_t now) {
    if (s.peers.size() < max_peers) return;
    std::erase_if(s.peers, [now](const auto& entry) {
        return entry.second.fails == 0 && entry.second.lock_until <= now;
    });
}

std::string hand_out_session(PairingState& s) {
    auto token = make_session_token();
    if (s.sessions.size() >= max_sessions) s.sessions.erase(s.sessions.begin());
    s.sessions.push_back(token);
    return token;
}

}  // namespace

std::string make_pair_code() {
    ensure_sodium();
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06u", static_cast<unsigned>(randombytes_uniform(1'000'000)));
    return digits;
}

std::string make_session_token() {
    ensure_sodium();
    std::array<unsigned char, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    std::array<char, 33> hex{};
    sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
    return std::string(hex.data(), 32);
}

bool code_matches(std::string_view offered, std::string_view code) {
    // Only the length may show, and every code has the same length.
    if (offered.size() != code.size() || code.empty()) return false;
    return sodium_memcmp(offered.data(), code.data(), code.size()) == 0;
}

void pairing_begin(std::string code, std::function<void(const std::string&)> on_new_code) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.code = std::move(code);
    s.on_new_code = std::move(on_new_code);
    s.peers.clear();
    s.sessions.clear();
    PAIR_FAILS.store(0);
}

Passed pass_gate(const Offer& offer, std::uint64_t now) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    {
        if (offer.sessions.size() == 1 && known_session(s, offer.sessions.front())) return {.gate = Gate::open};
        forget_idle_peers(s, now);
        auto& peer = s.peers[std::string(offer.peer)];
        if (peer.lock_until > now) return {.gate = Gate::locked};
        if (offer.codes.size() == 1 && code_matches(offer.codes.front(), s.code)) {
            peer.fails = 0;
            return {.gate = Gate::open, .session = hand_out_session(s)};
        }
        if (offer.codes.empty()) return {.gate = Gate::unpaired};
        if (++peer.fails > wrong_codes_before_lock) {
            peer.lock_until = now + lock_seconds;
            peer.fails = 0;
        }
        // Whoever guesses, the code they guess at goes after this many tries; sessions stay.
        if (PAIR_FAILS.fetch_add(1) >= wrong_codes_before_new_code) {
            PAIR_FAILS.store(0);
            s.code = make_pair_code();
            // Under the lock, so the shown code is never an older one than the gate's.
            if (s.on_new_code) s.on_new_code(s.code);
        }
    }
    return {.gate = Gate::unpaired};
}

std::uint64_t peer_lock_until(std::string_view peer) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto found = s.peers.find(peer);
    return found == s.peers.end() ? 0 : found->second.lock_until;
}

}  // namespace quarn::bridge
