#include "codex_config/byok/providers.hpp"

#include <array>
#include <map>
#include <mutex>

#include "build_settings.hpp"

namespace quarn::codex_config {
namespace {

struct Provider {
    std::string_view name;
    std::string_view host;
    std::string_view api_path;
};

constexpr std::array providers{
    Provider{"zai", build_settings::byok_zai_host, "/api/v1"},
    Provider{"glm", build_settings::byok_glm_host, "/api/v1"},
    Provider{"deepseek", build_settings::byok_deepseek_host, ""},
    Provider{"openai", build_settings::byok_openai_host, "/v1"},
};

struct Overrides {
    std::mutex mutex;
    std::map<std::string, std::string, std::less<>> hosts;
};

Overrides& overrides() {
    static Overrides value;
    return value;
}

}  // namespace

std::optional<std::string> provider_base_url(std::string_view provider) {
    for (const auto& known : providers) {
        if (known.name != provider) continue;
        std::string host(known.host);
        {
            std::lock_guard lock(overrides().mutex);
            if (auto it = overrides().hosts.find(provider); it != overrides().hosts.end()) host = it->second;
        }
        return "https://" + host + std::string(known.api_path);
    }
    return std::nullopt;
}

void set_provider_host(std::string_view provider, std::optional<std::string> host) {
    std::lock_guard lock(overrides().mutex);
    if (host)
        overrides().hosts.insert_or_assign(std::string(provider), std::move(*host));
    else
        overrides().hosts.erase(std::string(provider));
}

}  // namespace quarn::codex_config
