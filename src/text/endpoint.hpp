// endpoint.hpp — web addresses reduced to what a log may show.
// Both helpers are pure and total: an address that cannot be reduced is simply absent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn::history {

// Scheme, "://", host (with port) and path of one address: user information, query and fragment are
// dropped. White space, then single and double quotes are trimmed from both ends first. None when there
// is no "://", or the host is empty or holds anything but ASCII letters, digits, "-", ".", ":", "[", "]".
std::optional<std::string> sanitize_endpoint(std::string_view text);

// A proxy address with its user information replaced by "***@" (the text after the last "@" is kept).
// Without "@" the text comes back unchanged; without a scheme that ends before the "@" only "***@" and
// the rest are left.
std::string mask_proxy_url(std::string_view text);

}  // namespace quarn::history
