#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <sys/epoll.h>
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
// A second launch sends at once and closes; one that stays silent is dropped after this, and no more
// than max_peers wait at a time (the oldest gives way).
constexpr auto silent_peer_limit = std::chrono::seconds(10);
constexpr std::size_t max_peers = 16;

std::string errno_text(const char* call) {
    return std::string(call) + ": " + std::strerror(errno);
}

// Opened without following a link, so the folder checked is the folder tightened.
Result<void> ensure_private_folder(const std::filesystem::path& folder) {
    auto refused = [&](std::string_view why) {
        return fail("single instance: " + folder.string() + " " + std::string(why) + "; not starting");
    };
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return refused(std::string("cannot be created: ") + std::strerror(errno));
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return refused(std::string("cannot be read: ") + std::strerror(errno));
    if (S_ISLNK(st.st_mode)) return refused("is a symbolic link, not a folder of this user's");
    if (!S_ISDIR(st.st_mode)) return refused("is not a folder");
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return refused(std::string("cannot be opened: ") + std::strerror(errno));
    Result<void> outcome{};
    if (::fstat(fd, &st) != 0)
        outcome = fail("single instance: " + errno_text("fstat"));
    else if (st.st_uid != ::getuid())
        outcome = refused("belongs to another user");
    else if ((st.st_mode & 0077) != 0 && ::fchmod(fd, 0700) != 0)
        outcome = refused("is open to other users and cannot be closed: " + std::string(std::strerror(errno)));
    ::close(fd);
    return outcome;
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
    // One descriptor for the main loop stands for the socket and every peer still sending.
    instance.m_watch_fd = ::epoll_create1(EPOLL_CLOEXEC);
    if (instance.m_watch_fd < 0) return fail("single instance: " + errno_text("epoll_create1"));
    epoll_event event{.events = EPOLLIN, .data = {.fd = instance.m_listen_fd}};
    if (::epoll_ctl(instance.m_watch_fd, EPOLL_CTL_ADD, instance.m_listen_fd, &event) != 0)
        return fail("single instance: " + errno_text("epoll_ctl"));
    return instance;
}

SingleInstance::SingleInstance(SingleInstance&& other) noexcept
    : m_role(other.m_role),
      m_lock_fd(std::exchange(other.m_lock_fd, -1)),
      m_listen_fd(std::exchange(other.m_listen_fd, -1)),
      m_watch_fd(std::exchange(other.m_watch_fd, -1)),
      m_socket_path(std::move(other.m_socket_path)),
      m_peers(std::exchange(other.m_peers, {})) {}

SingleInstance::~SingleInstance() {
    for (auto& peer : m_peers) ::close(peer.fd);
    if (m_watch_fd >= 0) ::close(m_watch_fd);
    if (m_listen_fd >= 0) {
        ::close(m_listen_fd);
        ::unlink(m_socket_path.c_str());
    }
    if (m_lock_fd >= 0) ::close(m_lock_fd);
}

void SingleInstance::accept_waiting() {
    for (;;) {
        int fd = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        ucred peer{};
        socklen_t len = sizeof peer;
        epoll_event event{.events = EPOLLIN | EPOLLRDHUP, .data = {.fd = fd}};
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::getuid() ||
            ::epoll_ctl(m_watch_fd, EPOLL_CTL_ADD, fd, &event) != 0) {
            ::close(fd);
            continue;
        }
        if (m_peers.size() >= max_peers) {
            ::close(m_peers.front().fd);
            m_peers.erase(m_peers.begin());
        }
        m_peers.push_back({.fd = fd, .since = std::chrono::steady_clock::now()});
    }
}

bool SingleInstance::read_peer(Peer& peer, std::vector<SecondLaunch>& done) {
    for (;;) {
        char buffer[4096];
        ssize_t n = ::read(peer.fd, buffer, sizeof buffer);
        if (n > 0) {
            peer.bytes.append(buffer, static_cast<std::size_t>(n));
            if (peer.bytes.size() > max_hand_over) return false;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return std::chrono::steady_clock::now() - peer.since < silent_peer_limit;
        if (n == 0)
            if (auto launch = decode_launch(peer.bytes)) done.push_back(std::move(*launch));
        return false;
    }
}

std::vector<SecondLaunch> SingleInstance::take_hand_overs() {
    std::vector<SecondLaunch> done;
    if (m_listen_fd < 0) return done;
    // The watch stays readable while anything is left unread, so every peer is read on each wake.
    accept_waiting();
    std::erase_if(m_peers, [&](Peer& peer) {
        if (read_peer(peer, done)) return false;
        ::close(peer.fd);
        return true;
    });
    return done;
}

}  // namespace quarn
