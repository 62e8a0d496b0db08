/*
 * Swaps proxy values found in the environment for their masked forms, each variable working on the
 * text the one before it left.
 */
#include "text/proxy_values.hpp"

#include "platform/base/env.hpp"
#include "text/endpoint.hpp"

namespace quarn::history {
namespace {

// `from` must not be empty: find would then hit at `pos` without ever moving past it, and the loop
// would not end.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t pos = 0;
    for (std::size_t hit; (hit = text.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
        out.append(text.substr(pos, hit - pos));
        out.append(to);
    }
    out.append(text.substr(pos));
    return out;
}

}  // namespace

std::string mask_env_proxy_values(std::string_view text) {
    std::string out(text);
    for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "http_proxy", "https_proxy", "all_proxy"}) {
        auto value = env::text(name);
        if (!value || value->empty()) continue;
        out = replace_all(out, *value, mask_proxy_url(*value));
    }
    return out;
}

}  // namespace quarn::history
