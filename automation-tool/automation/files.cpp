/*
 * Wraps the POSIX and standard library calls that the store needs for looking up, creating,
 * replacing and removing paths. Failures come back as text built from the call, the path and the
 * system's cause, except in random_hex, which aborts. replace_file takes its unique temporary name
 * from random_hex and changes the target only in its last step.
 */
#include "automation/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/base/fd_io.hpp"

namespace quarn::automation::files {
namespace {

// The error number is a parameter, so it is read from errno before the string work here can change
// it.
std::string failure(const char* call, const std::string& path, int error) {
    return std::string(call) + " " + path + ": " + std::strerror(error);
}

}  // namespace

Presence look_up(const std::string& path, std::string* error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return Presence::exists;
    // ENOTDIR: a file stands where a folder of the path belongs, so no database can be there either.
    if (errno == ENOENT || errno == ENOTDIR) return Presence::missing;
    if (error) *error = failure("stat", path, errno);
    return Presence::unknown;
}

Result<void> make_folders(const std::string& path, mode_t mode) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return {};
        // stat succeeded, so errno holds no cause; ENOTDIR is supplied by hand.
        return fail(failure("mkdir", path, ENOTDIR));
    }
    std::size_t slash = path.find_last_of('/');
    while (slash != std::string::npos && slash > 0 && path[slash - 1] == '/') --slash;
    // Parents are made first, by recursion. For "/a/b/" the parent is "/a/b"; the mkdir of the
    // full path then meets EEXIST, which is accepted below.
    if (slash != std::string::npos && slash > 0) TRY(make_folders(path.substr(0, slash), mode));
    if (::mkdir(path.c_str(), mode) != 0) {
        // Saved because the stat in the next check can overwrite errno.
        int error = errno;
        // Another writer may have made it meanwhile.
        if (error == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
        return fail(failure("mkdir", path, error));
    }
    return {};
}

Result<void> replace_file(const std::string& path, std::string_view contents) {
    std::size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The temporary file sits in the target's own folder because rename cannot cross file systems:
    // "x/a.toml" is written as "x/.a.toml.", 16 hex digits and ".tmp".
    std::string temporary = folder + "." + name + "." + random_hex(8) + ".tmp";

    struct stat existing {};
    bool keep_mode = ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return fail(failure("open", temporary, errno));

    // Callers build the message before this runs, so close and unlink cannot disturb the errno it
    // reports.
    auto abandon = [&](std::string error) {
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        return fail(std::move(error));
    };
    // fchmod is not subject to the umask, unlike the mode given to open; the mask keeps the
    // permission bits and drops the file type.
    if (keep_mode && ::fchmod(fd, existing.st_mode & 07777) != 0) return abandon(failure("chmod", temporary, errno));
    if (int error = write_all(fd, contents); error != 0) return abandon(failure("write", temporary, error));
    // Without it a crash soon after the rename can leave an empty file on some file systems.
    if (::fsync(fd) != 0) return abandon(failure("fsync", temporary, errno));
    int closed = ::close(fd);
    // Cleared even when close failed, so that abandon does not close the same descriptor number
    // twice.
    fd = -1;
    if (closed != 0) return abandon(failure("close", temporary, errno));
    if (::rename(temporary.c_str(), path.c_str()) != 0) return abandon(failure("rename", path, errno));
    return {};
}

Result<void> remove_tree(const std::string& path) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error) return fail("remove " + path + ": " + error.message());
    return {};
}

std::string random_hex(std::size_t bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    unsigned char buffer[256];
    while (bytes > 0) {
        // getentropy refuses requests above 256 bytes, so longer ones are served in chunks.
        std::size_t chunk = bytes < sizeof buffer ? bytes : sizeof buffer;
        if (::getentropy(buffer, chunk) != 0) {
            std::fprintf(stderr, "quarn-automation: secure random source failed: %s\n", std::strerror(errno));
            std::abort();
        }
        for (std::size_t i = 0; i < chunk; ++i) {
            out.push_back(digits[buffer[i] >> 4]);
            out.push_back(digits[buffer[i] & 0xF]);
        }
        bytes -= chunk;
    }
    return out;
}

}  // namespace quarn::automation::files
