#include "shell/updater/minisign.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/unique_fd.hpp"

namespace quarn::shell::updater {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
constexpr std::string_view trusted_prefix = "trusted comment: ";

std::optional<std::string> from_base64(std::string_view text) {
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

// The file's lines without their line ends; a last line feed ends the last line.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

template <std::size_t N>
void copy_to(std::array<unsigned char, N>& out, std::string_view bytes) {
    std::memcpy(out.data(), bytes.data(), N);
}

// As the signing tool prints it: the id read as a little-endian number, in hexadecimal.
std::string key_id_text(const std::array<unsigned char, 8>& id) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (auto it = id.rbegin(); it != id.rend(); ++it) {
        text += digits[*it >> 4];
        text += digits[*it & 0xF];
    }
    return text;
}

Result<void> start_sodium() {
    if (sodium_init() < 0) return fail("libsodium could not start");
    return {};
}

// The legacy form signs the file itself: it is mapped rather than read into memory.
Result<bool> verify_whole_file(const std::filesystem::path& file, const MinisignSignature& sig,
                               const MinisignKey& key) {
    UniqueFd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) return fail("open " + file.string() + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return fail("fstat " + file.string() + ": " + std::strerror(errno));
    auto size = static_cast<std::size_t>(st.st_size);
    static constexpr unsigned char empty = 0;
    const unsigned char* bytes = &empty;
    void* mapped = MAP_FAILED;
    if (size > 0) {
        mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, in.get(), 0);
        if (mapped == MAP_FAILED) return fail("mmap " + file.string() + ": " + std::strerror(errno));
        ::madvise(mapped, size, MADV_SEQUENTIAL);
        bytes = static_cast<const unsigned char*>(mapped);
    }
    bool valid = crypto_sign_verify_detached(sig.signature.data(), bytes, size, key.key.data()) == 0;
    if (mapped != MAP_FAILED) ::munmap(mapped, size);
    return valid;
}

}  // namespace

Result<MinisignKey> parse_public_key(std::string_view base64_key_file) {
    auto text = from_base64(base64_key_file);
    if (!text) return fail("the update public key is not Base64");
    auto lines = lines_of(*text);
    if (lines.size() < 2 || !lines[0].starts_with(untrusted_prefix))
        return fail("the update public key is not a minisign public key file");
    auto line = from_base64(lines[1]);
    if (!line || line->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES || !line->starts_with("Ed"))
        return fail("the update public key is not a minisign Ed25519 key");
    MinisignKey key;
    copy_to(key.id, std::string_view(*line).substr(2, 8));
    copy_to(key.key, std::string_view(*line).substr(10));
    return key;
}

Result<MinisignSignature> parse_signature(std::string_view base64_sig_file) {
    auto text = from_base64(base64_sig_file);
    if (!text) return fail("the update signature is not Base64");
    auto lines = lines_of(*text);
    if (lines.size() < 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix))
        return fail("the update signature is not a minisign signature file");
    auto line = from_base64(lines[1]);
    if (!line || line->size() != 2 + 8 + crypto_sign_BYTES) return fail("the update signature line is malformed");
    MinisignSignature sig;
    if (line->starts_with("ED"))
        sig.prehashed = true;
    else if (!line->starts_with("Ed"))
        return fail("the update signature uses an unknown algorithm");
    copy_to(sig.key_id, std::string_view(*line).substr(2, 8));
    copy_to(sig.signature, std::string_view(*line).substr(10));
    sig.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
    auto global = from_base64(lines[3]);
    if (!global || global->size() != crypto_sign_BYTES)
        return fail("the update signature's trusted comment signature is malformed");
    copy_to(sig.global_signature, *global);
    return sig;
}

MinisignVerifier::MinisignVerifier(MinisignKey key, MinisignSignature signature)
    : m_key(key), m_signature(std::move(signature)) {
    crypto_generichash_init(&m_hash, nullptr, 0, crypto_generichash_BYTES_MAX);
}

Result<MinisignVerifier> MinisignVerifier::create(std::string_view base64_key_file, std::string_view base64_sig_file) {
    TRY(start_sodium());
    auto key = TRY(parse_public_key(base64_key_file));
    auto sig = TRY(parse_signature(base64_sig_file));
    if (sig.key_id != key.id)
        return fail("the update was signed with another key (key id " + key_id_text(sig.key_id) + ", expected " +
                    key_id_text(key.id) + ")");
    return MinisignVerifier(key, std::move(sig));
}

void MinisignVerifier::update(std::string_view chunk) {
    if (!m_signature.prehashed) return;
    crypto_generichash_update(&m_hash, reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size());
}

Result<void> MinisignVerifier::finish(const std::filesystem::path& file) {
    bool valid = false;
    if (m_signature.prehashed) {
        std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
        crypto_generichash_final(&m_hash, digest.data(), digest.size());
        valid = crypto_sign_verify_detached(m_signature.signature.data(), digest.data(), digest.size(),
                                            m_key.key.data()) == 0;
    } else {
        valid = TRY(verify_whole_file(file, m_signature, m_key));
    }
    if (!valid) return fail("the update archive does not match its signature");

    std::string signed_text(reinterpret_cast<const char*>(m_signature.signature.data()), m_signature.signature.size());
    signed_text += m_signature.trusted_comment;
    if (crypto_sign_verify_detached(m_signature.global_signature.data(),
                                    reinterpret_cast<const unsigned char*>(signed_text.data()), signed_text.size(),
                                    m_key.key.data()) != 0)
        return fail("the update signature's trusted comment does not match its signature");
    return {};
}

Result<void> verify_file(const std::filesystem::path& file, std::string_view base64_key_file,
                         std::string_view base64_sig_file) {
    auto verifier = TRY(MinisignVerifier::create(base64_key_file, base64_sig_file));
    UniqueFd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) return fail("open " + file.string() + ": " + std::strerror(errno));
    std::vector<char> buffer(1 << 20);
    while (verifier.prehashed()) {
        ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail("read " + file.string() + ": " + std::strerror(errno));
        if (got == 0) break;
        verifier.update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    return verifier.finish(file);
}

}  // namespace quarn::shell::updater
