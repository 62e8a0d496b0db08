// reachability.hpp — whether an HTTPS address answers at all, as one line in the bundle's language.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http.hpp"

namespace quarn::history {

inline constexpr std::chrono::seconds reachability_timeout{10};
inline constexpr std::size_t reachability_detail_chars = 200;

// "reachable (HTTP 404)" for any answer, whatever its status; otherwise "unreachable — <class>: <error>"
// with the error classified by what its lower-cased text mentions and cut to 200 characters.
std::string reachability_verdict(const http::Outcome& outcome, bool english);

// One GET with a 10 s limit through the blocking client; the body is not read. `ca_file`: roots to
// trust instead of the system's. Never fails.
std::string probe_reachability(std::string_view url, bool english,
                               const std::optional<std::filesystem::path>& ca_file = std::nullopt);

}  // namespace quarn::history
