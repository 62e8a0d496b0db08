#include "shell/fixture_receipts.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "platform/paths.hpp"

namespace quarn::shell {

std::optional<std::filesystem::path> fixture_receipt_path(std::string_view file_name) {
    auto folder = home();
    // An empty or relative HOME would put the receipts below whatever folder the app runs in.
    if (!folder || !folder->is_absolute()) return std::nullopt;
    return *folder / "quarn" / "controlled-ui" / file_name;
}

void append_fixture_receipt(std::string_view file_name, std::string_view json_line) {
    auto path = fixture_receipt_path(file_name);
    if (!path || !path->has_parent_path()) return;
    std::error_code error;
    std::filesystem::create_directories(path->parent_path(), error);
    if (error) return;

    std::string line;
    line.reserve(json_line.size() + 1);
    line.append(json_line).push_back('\n');

    int fd = ::open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    // One write: O_APPEND moves to the end and writes as one step, so concurrent lines stay whole.
    // A short write (a full disk) is not continued, since a second write could land after another line.
    [[maybe_unused]] ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

}  // namespace quarn::shell
