// sidecar.hpp — what the app knows of the voice sidecar executable: where it lies, which gateway it
// may be given, which port it serves on and how to tell that it is up.
// The sidecar reads one JSON line on standard input, serves HTTP/1.1 on 127.0.0.1:<port>, answers
// GET /healthz with {"service":"quarn-voice-sidecar","instance":<id>} and exits when its input closes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::voice {

inline constexpr std::uint16_t default_port = 8788;

// The gateway origin without trailing "/" and without a final "/v1": https, or http on a loopback host.
[[nodiscard]] Result<std::string> valid_gateway(std::string_view text);

// The sidecar inside the bundle of the running executable.
[[nodiscard]] Result<std::filesystem::path> sidecar_command();
// The same for the executable at `executable`: ../Resources/quarn-voice-runtime/quarn-voice-sidecar.
[[nodiscard]] Result<std::filesystem::path> sidecar_command_for(const std::filesystem::path& executable);

// QUARN_VOICE_PORT as a decimal port (a leading "+" allowed); the default when unset, invalid or 0.
std::uint16_t voice_port();

// Whether 127.0.0.1:<port> answers the health request as the sidecar of `instance`. Never fails.
bool healthcheck(std::uint16_t port, std::string_view instance);

std::string local_base_url(std::uint16_t port);

}  // namespace quarn::voice
