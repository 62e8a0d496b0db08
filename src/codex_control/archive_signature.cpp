#include "codex_control/archive_signature.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

namespace quarn::codex_control {
namespace {

template <std::size_t N>
std::optional<std::array<unsigned char, N>> from_base64(std::string_view text) {
    std::array<unsigned char, N> bytes{};
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != N || end != text.data() + text.size())
        return std::nullopt;
    return bytes;
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

Result<void> verify_archive_signature(const std::filesystem::path& file, std::string_view signature,
                                      std::string_view public_key) {
    if (sodium_init() < 0) return fail("libsodium could not start");
    auto key = from_base64<crypto_sign_PUBLICKEYBYTES>(public_key);
    if (!key) return fail("the archive key is not a base64 Ed25519 public key");
    auto sig = from_base64<crypto_sign_BYTES>(signature);
    if (!sig) return fail("the archive signature is not a base64 Ed25519 signature");

    Fd in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) return fail("open " + file.string() + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(in.fd, &st) != 0) return fail("fstat " + file.string() + ": " + std::strerror(errno));
    auto size = static_cast<std::size_t>(st.st_size);

    static constexpr unsigned char empty = 0;
    const unsigned char* bytes = &empty;
    void* mapped = MAP_FAILED;
    if (size > 0) {
        mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, in.fd, 0);
        if (mapped == MAP_FAILED) return fail("mmap " + file.string() + ": " + std::strerror(errno));
        ::madvise(mapped, size, MADV_SEQUENTIAL);
        bytes = static_cast<const unsigned char*>(mapped);
    }
    bool valid = crypto_sign_verify_detached(sig->data(), bytes, size, key->data()) == 0;
    if (mapped != MAP_FAILED) ::munmap(mapped, size);
    if (!valid) return fail("the archive does not match the vendor's signature");
    return {};
}

}  // namespace quarn::codex_control
