#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/base/env.hpp"
#include "platform/base/fd_io.hpp"
#include "platform/base/json.hpp"

namespace quarn {
namespace {

constexpr std::size_t max_hand_over = 256 * 1024;
constexpr int hand_over_wait_ms = 2000;

std::string errno_text(const char* call) {
    return std::string(call) + ": " + std::strerror(errno);
}

Result<void> ensure_private_folder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail("single instance: " + errno_text("mkdir"));
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return fail("single instance: " + errno_text("lstat"));
    if (!S_ISDIR(st.st_mode)) return fail("single instance: " + folder.string() + " is not a folder");
    if (st.st_uid != ::getuid()) return fail("single instance: " + folder.string() + " belongs to another user");
    if ((st.st_mode & 0077) != 0) return fail("single instance: " + folder.string() + " is open to other users");
    return {};
}

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof addr.sun_path) return fail("single instance: socket path too long");
    std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
    return addr;
}

Result<void> hand_over(const std::filesystem::path& socket_path, const SecondLaunch& launch) {
    auto addr = TRY(socket_address(socket_path));
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail("single instance: " + errno_text("socket"));
    // A first instance that has stopped reading must not hang this launch.
    timeval limit{.tv_sec = hand_over_wait_ms / 1000, .tv_usec = (hand_over_wait_ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    Result<void> outcome{};
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        outcome = fail("single instance: " + errno_text("connect"));
    else if (int error = send_all(fd, encode_launch(launch), MSG_NOSIGNAL); error != 0)
        outcome = fail(std::string("single instance: send: ") + std::strerror(error));
    ::close(fd);
    return outcome;
}

}  // namespace

std::filesystem::path single_instance_folder() {
    if (auto runtime = env::text("XDG_RUNTIME_DIR"); runtime && runtime->starts_with('/'))
        return std::filesystem::path(*runtime) / "quarn";
    return std::filesystem::path("/tmp") / ("quarn-" + std::to_string(::getuid()));
}

std::string encode_launch(const SecondLaunch& launch) {
    json::Record record;
    record["args"] = launch.args;
    record["cwd"] = launch.cwd;
    return json::dump(record);
}

std::optional<SecondLaunch> decode_launch(std::string_view text) {
    auto parsed = json::parse_strict(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    SecondLaunch launch;
    auto args = parsed->find("args");
    if (args == parsed->end() || !args->is_array()) return std::nullopt;
    for (const auto& a : *args) {
        if (!a.is_string()) return std::nullopt;
        launch.args.push_back(a.get<std::string>());
    }
    if (auto cwd = parsed->find("cwd"); cwd != parsed->end() && cwd->is_string()) launch.cwd = cwd->get<std::string>();
    return launch;
}

Result<SingleInstance> SingleInstance::acquire(const std::filesystem::path& folder, const SecondLaunch& launch) {
    TRY(ensure_private_folder(folder));
    SingleInstance instance;
    instance.m_socket_path = folder / "instance.sock";
    auto lock_path = folder / "instance.lock";
    instance.m_lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (instance.m_lock_fd < 0) return fail("single instance: " + errno_text("open"));
    if (::flock(instance.m_lock_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) return fail("single instance: " + errno_text("flock"));
        // The first instance may still be binding its socket: try for a short while.
        Result<void> sent = fail("single instance: no first instance answered");
        for (int attempt = 0; attempt < 20; ++attempt) {
            sent = hand_over(instance.m_socket_path, launch);
            if (sent) break;
            ::usleep(100 * 1000);
        }
        instance.m_role = sent ? Role::handed_over : Role::held_elsewhere;
        return instance;
    }
    auto addr = TRY(socket_address(instance.m_socket_path));
    ::unlink(instance.m_socket_path.c_str());  // left behind by an instance that ended; we hold the lock
    instance.m_listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (instance.m_listen_fd < 0) return fail("single instance: " + errno_text("socket"));
    if (::bind(instance.m_listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return fail("single instance: " + errno_text("bind"));
    ::chmod(instance.m_socket_path.c_str(), 0600);
    if (::listen(instance.m_listen_fd, 8) != 0) return fail("single instance: " + errno_text("listen"));
    return instance;
}

SingleInstance::SingleInstance(SingleInstance&& other) noexcept
    : m_role(other.m_role),
      m_lock_fd(std::exchange(other.m_lock_fd, -1)),
      m_listen_fd(std::exchange(other.m_listen_fd, -1)),
      m_socket_path(std::move(other.m_socket_path)) {}

SingleInstance::~SingleInstance() {
    if (m_listen_fd >= 0) {
        ::close(m_listen_fd);
        ::unlink(m_socket_path.c_str());
    }
    if (m_lock_fd >= 0) ::close(m_lock_fd);
}

std::optional<SecondLaunch> SingleInstance::accept_one() {
    if (m_listen_fd < 0) return std::nullopt;
    int fd = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return std::nullopt;
    ucred peer{};
    socklen_t len = sizeof peer;
    bool same_user = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == ::getuid();
    std::string bytes;
    // One limit for the whole hand-over: this runs on the main loop.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(hand_over_wait_ms);
    while (same_user && bytes.size() <= max_hand_over) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[4096];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!same_user || bytes.size() > max_hand_over) return std::nullopt;
    return decode_launch(bytes);
}

}  // namespace quarn
