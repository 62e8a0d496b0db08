// gateway_client.hpp — how the self-test reaches the gateway: its own proxy choice, not the client's
// default. NO_PROXY (else no_proxy) may exempt the gateway; otherwise the first set variable for the
// gateway's scheme names the proxy, which must be an http proxy.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"
#include "platform/http.hpp"

namespace quarn::history {

inline constexpr std::string_view gateway_url_invalid = "gateway URL is invalid";
inline constexpr std::string_view gateway_scheme_unsupported = "gateway URL uses an unsupported scheme";

struct GatewayClient {
    std::optional<std::string> proxy_url{};  // none: direct
    std::chrono::milliseconds connect_timeout{30'000};
    std::chrono::seconds read_timeout{600};  // between two reads
    std::chrono::milliseconds write_timeout{30'000};
    // The whole streaming probe: a gateway that never answers, or keeps the stream alive with comments
    // and never decides, is given up on after this long.
    std::chrono::milliseconds probe_limit{60'000};

    // A request on these settings; it sets no overall limit.
    http::Request request(std::string method, std::string url) const;
};

// The connection for a gateway base (trailing "/" already removed), or the setup's error text, the same
// in both languages.
[[nodiscard]] Result<GatewayClient> gateway_client(std::string_view gateway_base);

// Roots to trust for the gateway instead of the system's; none: the system's (tests).
void set_gateway_roots(std::optional<std::filesystem::path> ca_file);

}  // namespace quarn::history
