// proxy_values.hpp — the proxy addresses of the environment kept out of error texts.
#pragma once

#include <string>
#include <string_view>

namespace quarn::history {

// The text with every occurrence of the value of HTTP_PROXY, HTTPS_PROXY, ALL_PROXY, http_proxy,
// https_proxy and all_proxy (in that order, each set, valid UTF-8 and non-empty) replaced, left to right
// and without overlap, by its mask_proxy_url form; each variable works on the previous one's result.
// NO_PROXY plays no part. Reads the environment on every call.
std::string mask_env_proxy_values(std::string_view text);

}  // namespace quarn::history
