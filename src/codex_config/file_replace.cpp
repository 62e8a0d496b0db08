#include "codex_config/file_replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "platform/base/fd_io.hpp"
#include "platform/unique_fd.hpp"

namespace quarn::codex_config {
namespace {

std::atomic<unsigned> sibling_counter{0};

// Not guessable ahead of time, so nobody can plant the name; the exclusive open is what makes it safe.
std::string random_suffix() {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(engine()));
    return text;
}

std::string step_error(const char* step, const std::filesystem::path& path, int code) {
    return std::string(step) + " " + path.string() + ": " + std::strerror(code);
}

}  // namespace

void sync_parent_folder(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) (void)::fsync(fd.get());
}

Result<void> replace_file_keeping_mode(const std::filesystem::path& target, std::string_view bytes,
                                       mode_t new_file_mode) {
    mode_t mode = new_file_mode;
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) mode = existing.st_mode & 07777;

    std::filesystem::path temp;
    UniqueFd fd;
    for (int attempt = 0; !fd; ++attempt) {
        temp = target;
        temp += ".quarn-" + std::to_string(::getpid()) + "-" + std::to_string(sibling_counter.fetch_add(1)) + ".tmp";
        fd.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd && (errno != EEXIST || attempt >= 100)) return fail(step_error("open", temp, errno));
    }
    auto give_up = [&](const char* step, int code) {
        fd.reset();
        ::unlink(temp.c_str());
        return fail(step_error(step, temp, code));
    };
    // fchmod, not the open mode: the umask must not narrow or widen what the file had.
    if (::fchmod(fd.get(), mode) != 0) return give_up("chmod", errno);
    if (int code = write_all(fd.get(), bytes); code != 0) return give_up("write", code);
    if (::fsync(fd.get()) != 0) return give_up("fsync", errno);
    fd.reset();
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int code = errno;
        ::unlink(temp.c_str());
        return fail(step_error("rename", target, code));
    }
    sync_parent_folder(target);
    return {};
}

std::expected<void, ReplaceFailure> replace_through_sibling(const std::filesystem::path& target,
                                                            std::string_view bytes, mode_t mode) {
    std::filesystem::path temp;
    UniqueFd fd;
    for (int attempt = 0; !fd; ++attempt) {
        temp = target;
        temp += ".quarn-" + random_suffix() + ".tmp";
        fd.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd && (errno != EEXIST || attempt >= 100)) return std::unexpected(ReplaceFailure{errno});
    }
    auto give_up = [&](int code) {
        fd.reset();
        ::unlink(temp.c_str());
        return std::unexpected(ReplaceFailure{code});
    };
    if (::fchmod(fd.get(), mode) != 0) return give_up(errno);
    if (int code = write_all(fd.get(), bytes); code != 0) return give_up(code);
    if (::fsync(fd.get()) != 0) return give_up(errno);
    fd.reset();
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int code = errno;
        ::unlink(temp.c_str());
        return std::unexpected(ReplaceFailure{code, true});
    }
    sync_parent_folder(target);
    return {};
}

}  // namespace quarn::codex_config
