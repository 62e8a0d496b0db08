/*
 * Reads files with POSIX calls and repeats a read that a signal interrupted. The whole-file reader
 * goes on until the end of the file, the UTF-8 reader builds on it, and read_at reads from an
 * offset without moving the descriptor's own position.
 */
#include "history/sessions/file_text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/utf8.hpp"

namespace quarn::history {

std::optional<std::string> read_file_bytes(const std::filesystem::path& path, struct stat* opened) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::string out;
    // The size is only a hint for the reservation; the loop below decides the length, so a file
    // that grows meanwhile is still read to its end.
    if (::fstat(fd, &info) == 0 && info.st_size > 0) out.reserve(static_cast<std::size_t>(info.st_size));
    if (opened != nullptr) *opened = info;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return out;
}

bool read_at(int fd, std::uint64_t offset, std::size_t count, std::string& out) {
    out.resize(count);
    std::size_t done = 0;
    while (done < count) {
        ssize_t got = ::pread(fd, out.data() + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        // out still has its full count of bytes here, not all of them read, so a caller must not
        // use it after false.
        if (got < 0) return false;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    out.resize(done);
    return true;
}

std::optional<std::string> read_utf8_file(const std::filesystem::path& path, struct stat* opened) {
    auto bytes = read_file_bytes(path, opened);
    // One invalid sequence rejects the whole file, though opened is already filled by then.
    if (!bytes || !utf8::is_valid(*bytes)) return std::nullopt;
    return bytes;
}

}  // namespace quarn::history
