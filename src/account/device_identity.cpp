#include "account/device_identity.hpp"

#include <unistd.h>

#include <chrono>

#include "account/keychain.hpp"
#include "platform/base/unicode.hpp"
#include "platform/base/utf8.hpp"
#include "platform/process.hpp"

namespace quarn::account {
namespace {

using u128 = unsigned __int128;

std::string hex_at_least_16(u128 value) {
    std::string digits;
    do {
        digits.insert(digits.begin(), "0123456789abcdef"[static_cast<unsigned>(value & 0xF)]);
        value >>= 4;
    } while (value != 0);
    if (digits.size() < 16) digits.insert(0, 16 - digits.size(), '0');
    return digits;
}

std::string new_device_id() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    u128 t = nanos > 0 ? static_cast<u128>(nanos) : 0;
    u128 p = static_cast<u128>(static_cast<std::uint32_t>(::getpid()));
    int local = 0;
    u128 a = static_cast<u128>(reinterpret_cast<std::uintptr_t>(&local));
    u128 x = t ^ (p << 64) ^ a;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    u128 y = x * static_cast<u128>(0x9e3779b97f4a7c15ull);
    y = (y << 31) | (y >> (128 - 31));
    return hex_at_least_16(x) + hex_at_least_16(y);
}

std::optional<std::string> trimmed_output(std::vector<std::string> argv) {
    auto out = process::run({.argv = std::move(argv), .timeout = std::chrono::seconds(10)});
    if (!out) return std::nullopt;
    return std::string(unicode::trim(utf8::repair(out->out)));
}

std::string stored_or_new_id(const Result<std::optional<std::string>>& stored) {
    if (stored && *stored && (*stored)->size() > 15) return **stored;
    std::string id = new_device_id();
    if (stored) (void)keychain_set(device_id_key, id);
    return id;
}

}  // namespace

std::string device_id_get_or_create() {
    return stored_or_new_id(keychain_get(device_id_key));
}

std::string host_name() {
    if (auto name = trimmed_output({"scutil", "--get", "ComputerName"}); name && !name->empty()) return *name;
    return trimmed_output({"hostname"}).value_or("");
}

Result<json::Record> device_identity() {
    auto stored = keychain_get(device_id_key);
    if (!stored && stored.error() == secret_store_locked) return fail(stored.error());
    json::Record out = json::Record::object();
    out["device_id"] = stored_or_new_id(stored);
    out["device_name"] = host_name();
    return out;
}

}  // namespace quarn::account
