#include "codex_config/byok/validation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "account/byok_plan.hpp"
#include "codex_config/byok/providers.hpp"
#include "platform/base/unicode.hpp"

namespace quarn::codex_config {
namespace {

bool is_blank(std::string_view text) {
    return unicode::trim(text).empty();
}

bool valid_label(std::string_view text) {
    return !is_blank(text) && text.size() <= max_channel_label_bytes;
}

std::vector<std::string> normalised_models(const std::vector<std::string>& models) {
    std::vector<std::string> out;
    for (const auto& model : models)
        if (auto trimmed = unicode::trim(model); !trimmed.empty()) out.emplace_back(trimmed);
    std::ranges::sort(out);
    auto [first, last] = std::ranges::unique(out);
    out.erase(first, last);
    return out;
}

Result<void> normalise(ByokChannel& channel) {
    if (!valid_label(channel.id)) return fail("BYOK channel id 无效");
    if (!valid_label(channel.name)) return fail("BYOK channel name 无效");
    if (channel.path == direct_path && is_blank(channel.api_key))
        return fail(fmt::format("BYOK channel {} 缺少 API key", channel.id));
    auto provider = std::string(unicode::trim(channel.provider));
    auto base_url = provider_base_url(provider);
    if (!base_url) return fail(fmt::format("不支持的 BYOK provider: {}", channel.provider));
    channel.provider = std::move(provider);
    channel.base_url = std::move(*base_url);
    if (channel.path != direct_path && channel.path != gateway_path)
        return fail("BYOK channel path 必须是 direct 或 gateway");
    channel.models = normalised_models(channel.models);
    if (channel.models.empty()) return fail(fmt::format("BYOK channel {} 至少需要一个模型", channel.id));
    channel.priority = std::max(channel.priority, 0);
    return {};
}

}  // namespace

Result<void> validate_local_byok_channels(std::vector<ByokChannel>& channels, std::string_view plan) {
    auto parsed = TRY(parse_local_byok_plan(plan));
    for (auto& channel : channels) TRY(normalise(channel));
    std::ranges::stable_sort(channels, [](const ByokChannel& a, const ByokChannel& b) {
        if (a.priority != b.priority) return a.priority < b.priority;
        return a.id < b.id;
    });
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (i > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            return fail("BYOK channel 数量过多");
        channels[i].priority = static_cast<std::int32_t>(i);
    }
    if (parsed == WorkspaceByokPlan::basic)
        for (const auto& channel : channels)
            if (channel.path != direct_path) return fail("Basic BYOK 仅支持直连 channel");
    return {};
}

}  // namespace quarn::codex_config
