// minisign.hpp — checking an update archive against the build's minisign public key.
// The key and the signature travel as Base64 of the files the signing tool writes: the key file
// (comment line, then "Ed" + 8-byte key id + 32-byte Ed25519 key) and the .minisig file (comment, the
// signature line, the trusted comment, its global signature). A prehashed signature ("ED") covers the
// BLAKE2b-512 of the file, which is fed here chunk by chunk as the download arrives; a legacy one
// ("Ed") covers the bytes themselves, which are read back from the finished file.
#pragma once

#include <sodium.h>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::shell::updater {

struct MinisignKey {
    std::array<unsigned char, 8> id{};
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

struct MinisignSignature {
    bool prehashed = false;
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    std::string trusted_comment{};
    std::array<unsigned char, crypto_sign_BYTES> global_signature{};
};

[[nodiscard]] Result<MinisignKey> parse_public_key(std::string_view base64_key_file);
[[nodiscard]] Result<MinisignSignature> parse_signature(std::string_view base64_sig_file);

class MinisignVerifier {
public:
    // Fails when the key or the signature cannot be read or the signature names another key.
    [[nodiscard]] static Result<MinisignVerifier> create(std::string_view base64_key_file,
                                                         std::string_view base64_sig_file);

    // The file's bytes in order; only a prehashed signature needs them here.
    void update(std::string_view chunk);
    // Checks the signature of `file`, whose bytes went through update() (a legacy signature reads them
    // from the file instead), and then the trusted comment's global signature.
    [[nodiscard]] Result<void> finish(const std::filesystem::path& file);

    const std::string& trusted_comment() const { return m_signature.trusted_comment; }
    bool prehashed() const { return m_signature.prehashed; }

private:
    MinisignVerifier(MinisignKey key, MinisignSignature signature);

    MinisignKey m_key;
    MinisignSignature m_signature;
    crypto_generichash_state m_hash{};
};

// Reads `file` through a verifier: what a caller does with an archive that is already on disk.
[[nodiscard]] Result<void> verify_file(const std::filesystem::path& file, std::string_view base64_key_file,
                                       std::string_view base64_sig_file);

}  // namespace quarn::shell::updater
