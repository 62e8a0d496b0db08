#include "bridge/devtools_listener.hpp"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace quarn::bridge {
namespace {

constexpr std::string_view listen_state = "0A";

// The inode of the listening socket on `port` in one of /proc/net/tcp{,6}.
std::optional<std::string> listening_inode(const char* table, std::uint16_t port) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (state != listen_state) continue;
        auto colon = local.rfind(':');
        if (colon == std::string::npos) continue;
        unsigned value = 0;
        auto digits = std::string_view(local).substr(colon + 1);
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        if (ec == std::errc() && value == port && inode != "0") return inode;
    }
    return std::nullopt;
}

}  // namespace

std::optional<pid_t> socket_holder(const std::string& inode) {
    const std::string wanted = "socket:[" + inode + "]";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        pid_t pid = 0;
        auto [end, parsed] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (parsed != std::errc() || end != name.data() + name.size()) continue;
        std::error_code fd_ec;
        for (const auto& fd : std::filesystem::directory_iterator(entry.path() / "fd", fd_ec)) {
            std::error_code link_ec;
            if (std::filesystem::read_symlink(fd.path(), link_ec).string() == wanted) return pid;
        }
    }
    return std::nullopt;
}

std::optional<std::string> listener_inode(std::uint16_t port) {
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"})
        if (auto inode = listening_inode(table, port)) return inode;
    return std::nullopt;
}

std::optional<pid_t> process_parent(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // "pid (name) state ppid ...": the name may hold blanks and parentheses, so read after the last ')'.
    auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    if (!(rest >> state >> parent)) return std::nullopt;
    return parent;
}

std::optional<std::filesystem::path> process_executable(pid_t pid) {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    if (ec) return std::nullopt;
    return path;
}

}  // namespace quarn::bridge
