#include "codex_config/config_text.hpp"
#include "codex_config/web_search_pass.hpp"
#include "codex_control/codex_status.hpp"
#include "platform/base/decimal.hpp"
#include "shell/version.hpp"

namespace quarn::codex_config {

bool web_search_switch(std::optional<std::string_view> codex_version) {
    if (!codex_version) return false;
    auto version = trimmed(*codex_version);
    if (version.empty()) return false;
    if (version.starts_with('v')) version.remove_prefix(1);
    for (std::size_t start = 0;;) {
        std::size_t dot = version.find('.', start);
        if (!plus_decimal_u64(version.substr(start, dot - start))) return false;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return !shell::version_lt(version, web_search_min_version);
}

bool installed_codex_web_search_switch() {
    auto version = codex_control::installed_codex_version();
    if (!version) return false;
    return web_search_switch(std::string_view(*version));
}

}  // namespace quarn::codex_config
