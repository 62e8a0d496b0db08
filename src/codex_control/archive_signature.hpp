// archive_signature.hpp — the vendor's Ed25519 signature of a downloaded archive, checked before the
// archive is handed to the system. The signature covers the whole file, so the file is mapped
// rather than read into memory.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::codex_control {

// Both texts are base64 (standard alphabet, padded) as the vendor's feed carries them. Fails with the
// reason when a text does not decode to a key or signature, the file cannot be read, or the signature
// does not match.
[[nodiscard]] Result<void> verify_archive_signature(const std::filesystem::path& file, std::string_view signature,
                                                    std::string_view public_key);

}  // namespace quarn::codex_control
