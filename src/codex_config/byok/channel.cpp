#include "codex_config/byok/channel.hpp"

#include <fmt/format.h>

#include <limits>

#include "commands/command_args.hpp"

namespace quarn::codex_config {
namespace {

// The member under `key`, else under its alias; none when neither is there.
const json::Record* member(const json::Record& object, std::string_view key, std::string_view alias = {}) {
    if (auto it = object.find(std::string(key)); it != object.end()) return &*it;
    if (alias.empty()) return nullptr;
    if (auto it = object.find(std::string(alias)); it != object.end()) return &*it;
    return nullptr;
}

Result<const json::Record*> required(const json::Record& object, std::string_view key, std::string_view alias = {}) {
    const auto* found = member(object, key, alias);
    if (!found) return fail(fmt::format("missing field `{}`", key));
    return found;
}

Result<std::string> text(const json::Record& object, std::string_view key, std::string_view alias = {}) {
    const auto* found = TRY(required(object, key, alias));
    if (!found->is_string()) return fail(shell::mismatch_text(*found, "a string"));
    return found->get<std::string>();
}

Result<bool> boolean(const json::Record& object, std::string_view key, std::string_view alias = {}) {
    const auto* found = TRY(required(object, key, alias));
    if (!found->is_boolean()) return fail(shell::mismatch_text(*found, "a boolean"));
    return found->get<bool>();
}

Result<std::int32_t> int32(const json::Record& object, std::string_view key) {
    const auto* found = TRY(required(object, key));
    constexpr auto low = std::numeric_limits<std::int32_t>::min();
    constexpr auto high = std::numeric_limits<std::int32_t>::max();
    if (found->is_number_unsigned()) {
        auto value = found->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(high))
            return fail(fmt::format("invalid value: integer `{}`, expected i32", value));
        return static_cast<std::int32_t>(value);
    }
    if (found->is_number_integer()) {
        auto value = found->get<std::int64_t>();
        if (value < low || value > high) return fail(fmt::format("invalid value: integer `{}`, expected i32", value));
        return static_cast<std::int32_t>(value);
    }
    return fail(shell::mismatch_text(*found, "i32"));
}

Result<std::vector<std::string>> texts(const json::Record& object, std::string_view key) {
    const auto* found = TRY(required(object, key));
    if (!found->is_array()) return fail(shell::mismatch_text(*found, "a sequence"));
    std::vector<std::string> items;
    for (const auto& item : *found) {
        if (!item.is_string()) return fail(shell::mismatch_text(item, "a string"));
        items.push_back(item.get<std::string>());
    }
    return items;
}

}  // namespace

json::Record ByokChannel::to_json() const {
    json::Record out = json::Record::object();
    out["id"] = id;
    out["name"] = name;
    out["provider"] = provider;
    out["base_url"] = base_url;
    out["api_key"] = api_key;
    out["models"] = models;
    out["path"] = path;
    out["priority"] = priority;
    out["fallback_enabled"] = fallback_enabled;
    out["enabled"] = enabled;
    return out;
}

// Field by field into the record: an early return from inside a braced initialiser would skip the
// destructors of the members already built.
Result<ByokChannel> read_byok_channel(const json::Record& value) {
    if (!value.is_object()) return fail(shell::mismatch_text(value, "struct ByokChannel"));
    ByokChannel channel;
    channel.id = TRY(text(value, "id"));
    channel.name = TRY(text(value, "name"));
    channel.provider = TRY(text(value, "provider"));
    channel.base_url = TRY(text(value, "base_url", "baseUrl"));
    channel.api_key = TRY(text(value, "api_key", "apiKey"));
    channel.models = TRY(texts(value, "models"));
    channel.path = TRY(text(value, "path"));
    channel.priority = TRY(int32(value, "priority"));
    channel.fallback_enabled = TRY(boolean(value, "fallback_enabled", "fallbackEnabled"));
    channel.enabled = TRY(boolean(value, "enabled"));
    return channel;
}

Result<std::vector<ByokChannel>> read_byok_channels(const json::Record& value) {
    if (!value.is_array()) return fail(shell::mismatch_text(value, "a sequence"));
    std::vector<ByokChannel> channels;
    for (const auto& item : value) channels.push_back(TRY(read_byok_channel(item)));
    return channels;
}

json::Record channels_json(const std::vector<ByokChannel>& channels) {
    json::Record out = json::Record::array();
    for (const auto& channel : channels) out.push_back(channel.to_json());
    return out;
}

}  // namespace quarn::codex_config
