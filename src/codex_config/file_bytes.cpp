#include "codex_config/file_bytes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "codex_config/text_file.hpp"

namespace quarn::codex_config {
namespace {

std::string system_text(int error) {
    return io_error_text(std::error_code(error, std::generic_category()));
}

struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
};

}  // namespace

Result<std::optional<std::string>> read_file_bytes(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return std::optional<std::string>();
        return fail(system_text(errno));
    }
    Closer closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return fail(system_text(errno));
    if (S_ISDIR(info.st_mode)) return fail(system_text(EISDIR));
    if (!S_ISREG(info.st_mode)) return fail(system_text(EINVAL));
    std::string bytes;
    char buffer[16384];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(system_text(errno));
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return std::optional<std::string>(std::move(bytes));
}

}  // namespace quarn::codex_config
