#include "codex_config/linked_replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include "codex_config/file_replace.hpp"
#include "codex_config/text_file.hpp"
#include "platform/base/fd_io.hpp"

namespace quarn::codex_config {
namespace {

constexpr int max_links = 40;
constexpr mode_t new_file_mode = 0644;

std::atomic<unsigned> temp_counter{0};

std::string system_text(int error) {
    return io_error_text(std::error_code(error, std::generic_category()));
}

// Closes the descriptor and removes the temporary file unless the rename took it.
struct TempFile {
    std::filesystem::path path;
    int fd = -1;
    bool renamed = false;
    ~TempFile() {
        if (fd >= 0) ::close(fd);
        if (!renamed) ::unlink(path.c_str());
    }
};

}  // namespace

Result<std::filesystem::path> link_target(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    for (int hops = 0; hops <= max_links; ++hops) {
        std::error_code error;
        auto status = std::filesystem::symlink_status(current, error);
        if (error && error != std::errc::no_such_file_or_directory) return fail(io_error_text(error));
        if (!std::filesystem::is_symlink(status)) return current;
        auto next = std::filesystem::read_symlink(current, error);
        if (error) return fail(io_error_text(error));
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return fail(system_text(ELOOP));
}

Result<void> replace_through_link(const std::filesystem::path& path, std::string_view bytes) {
    auto target = TRY(link_target(path));
    mode_t mode = new_file_mode;
    if (struct stat existing{}; ::stat(target.c_str(), &existing) == 0) mode = existing.st_mode & 07777;

    std::string name = "." + target.filename().string() + ".quarn-" + std::to_string(::getpid()) + "-" +
                       std::to_string(temp_counter.fetch_add(1)) + ".tmp";
    TempFile temp{.path = target.parent_path() / name};
    temp.fd = ::open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (temp.fd < 0) {
        temp.renamed = true;  // nothing was created
        return fail(system_text(errno));
    }
    if (::fchmod(temp.fd, mode) != 0) return fail(system_text(errno));
    if (int error = write_all(temp.fd, bytes); error != 0) return fail(system_text(error));
    if (::fsync(temp.fd) != 0) return fail(system_text(errno));
    if (::rename(temp.path.c_str(), target.c_str()) != 0) return fail(system_text(errno));
    temp.renamed = true;
    sync_parent_folder(target);
    return {};
}

}  // namespace quarn::codex_config
