#include "history/file_replace.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/base/fd_io.hpp"

namespace quarn::history {
namespace {

std::unexpected<ReplaceError> failed(ReplaceStep step, int error_number) {
    return std::unexpected(ReplaceError{step, std::strerror(error_number)});
}

}  // namespace

std::expected<void, ReplaceError> replace_file(const std::filesystem::path& target, std::string_view temp_name,
                                               std::string_view bytes) {
    // A bare file name lives in the current folder; only an empty path or a root has no parent.
    if (target.empty() || !target.has_relative_path()) return std::unexpected(ReplaceError{});
    std::filesystem::path parent = target.parent_path();
    if (!parent.empty()) {
        std::error_code error;
        std::filesystem::create_directories(parent, error);
        if (error) return std::unexpected(ReplaceError{ReplaceStep::parent, error.message()});
    }

    std::filesystem::path temp = parent / temp_name;
    // The name is fixed: a link planted there is refused, never written through.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return failed(ReplaceStep::temp, errno);
    if (int error_number = write_all(fd, bytes); error_number != 0) {
        ::close(fd);
        return failed(ReplaceStep::write, error_number);
    }
    if (::fdatasync(fd) != 0) {
        int error_number = errno;
        ::close(fd);
        return failed(ReplaceStep::sync, error_number);
    }
    ::close(fd);

    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int error_number = errno;
        ::unlink(temp.c_str());
        return failed(ReplaceStep::rename, error_number);
    }
    return {};
}

}  // namespace quarn::history
