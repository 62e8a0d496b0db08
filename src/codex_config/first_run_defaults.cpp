#include "codex_config/first_run_defaults.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "codex_config/recommended_defaults.hpp"
#include "codex_control/codex_status.hpp"
#include "codex_control/codex_update.hpp"
#include "platform/base/fd_io.hpp"
#include "platform/paths.hpp"

namespace quarn::codex_config {

Result<std::string> apply_codex_recommended_defaults() {
    if (codex_control::codex_running()) return fail(std::string(codex_running_code));
    return write_recommended_defaults();
}

void first_run_apply_recommended_defaults() {
    auto home = shell::codex_home();
    if (!home) return;
    auto marker = *home / defaults_applied_marker;
    if (struct stat info{}; ::stat(marker.c_str(), &info) == 0) return;
    (void)write_recommended_defaults();
    (void)codex_control::set_codex_auto_update(false);
    std::error_code ignored;
    std::filesystem::create_directories(marker.parent_path(), ignored);
    int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)write_all(fd, "1");
    ::close(fd);
}

}  // namespace quarn::codex_config
