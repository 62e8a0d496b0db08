#include "history/sessions/provider_endpoint.hpp"

#include <fstream>
#include <sstream>

#include <toml++/toml.h>

#include "build_settings.hpp"
#include "platform/base/ascii.hpp"
#include "platform/base/unicode.hpp"
#include "platform/paths.hpp"
#include "text/endpoint.hpp"

namespace quarn::history {
namespace {

constexpr std::size_t provider_id_max_bytes = 64;

bool is_provider_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

const json::Map* member(const json::Map& value, const char* key) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

std::optional<std::string> reduced(const toml::node* node) {
    if (node == nullptr) return std::nullopt;
    auto text = node->value<std::string>();
    if (!text) return std::nullopt;
    return sanitize_endpoint(*text);
}

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(bytes).str();
}

}  // namespace

std::optional<std::string> provider_from_payload(const json::Map& value) {
    const json::Map* id = member(value, "model_provider");
    if (id == nullptr) id = member(value, "model_provider_id");
    if (id == nullptr) {
        if (const json::Map* settings = member(value, "thread_settings")) id = member(*settings, "model_provider_id");
    }
    if (id == nullptr || !id->is_string()) return std::nullopt;
    std::string text = ascii_lower(unicode::trim(id->get_ref<const std::string&>()));
    if (text.empty() || text.size() > provider_id_max_bytes) return std::nullopt;
    for (char c : text)
        if (!is_provider_char(c)) return std::nullopt;
    return text;
}

std::optional<std::string> endpoint_from_payload(const json::Map& value) {
    for (const char* key : {"base_url", "endpoint", "provider_url", "api_base"}) {
        const json::Map* url = member(value, key);
        if (url == nullptr || !url->is_string()) continue;
        if (auto endpoint = sanitize_endpoint(url->get_ref<const std::string&>())) return endpoint;
    }
    return std::nullopt;
}

ConfiguredEndpoints read_configured_endpoints(const std::filesystem::path& codex_home) {
    auto text = read_text_file(codex_home / "config.toml");
    if (!text) return {};
    // toml++ is built with exceptions; a broken file must not keep the defaults from being used.
    try {
        toml::table config = toml::parse(*text);
        ConfiguredEndpoints found;
        found.managed = reduced(config["model_providers"][managed_provider_id]["base_url"].node());
        found.openai = reduced(config["openai_base_url"].node());
        found.managed_bearer =
            config["model_providers"][managed_provider_id]["experimental_bearer_token"].value<std::string>();
        return found;
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<std::string> endpoint_for_provider(const std::optional<std::string>& provider,
                                                 const std::optional<std::string>& endpoint,
                                                 const ConfiguredEndpoints& configured) {
    if (endpoint) return endpoint;
    if (provider == managed_provider_id)
        return configured.managed.value_or(std::string(build_settings::default_gateway_base_url));
    if (provider == "openai") return configured.openai.value_or(std::string(build_settings::openai_api_base_url));
    return std::nullopt;
}

std::optional<std::string> endpoint_for_provider(const std::optional<std::string>& provider,
                                                 const std::optional<std::string>& endpoint) {
    if (endpoint || (provider != managed_provider_id && provider != "openai")) return endpoint;
    auto codex_home = shell::codex_home();
    return endpoint_for_provider(provider, endpoint,
                                 codex_home ? read_configured_endpoints(*codex_home) : ConfiguredEndpoints{});
}

}  // namespace quarn::history
