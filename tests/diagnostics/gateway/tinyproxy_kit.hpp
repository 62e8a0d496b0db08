// tinyproxy_kit.hpp — Debian's tinyproxy on a loopback port with a throw-away configuration, for tests
// that need a real HTTP proxy (plain requests and CONNECT tunnels, optionally with BasicAuth).
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/fake_http_server.hpp"
#include "support/temp_home.hpp"

extern char** environ;

namespace quarn::testkit {

struct ProxyCredentials {
    std::string user;
    std::string password;
};

// Owns one tinyproxy process. The constructor returns once the port accepts connections and the
// destructor ends the process, so a test can send its first request right away. Copying is deleted
// because two owners would both signal and reap the same pid.
class TinyProxy {
public:
    explicit TinyProxy(std::optional<ProxyCredentials> auth = std::nullopt) : m_port(unused_loopback_port()) {
        std::string conf = "Port " + std::to_string(m_port) +
                           "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nAllow 127.0.0.1\nLogLevel Info\n"
                           "LogFile \"" +
                           log_path().string() + "\"\n";
        // Without credentials no BasicAuth line is written, and tinyproxy then asks clients for
        // none.
        if (auth) conf += "BasicAuth " + auth->user + " " + auth->password + "\n";
        write_file(m_dir.path() / "tinyproxy.conf", conf);
        std::string config = (m_dir.path() / "tinyproxy.conf").string();
        // -d keeps tinyproxy in the foreground. Without it the process would detach, and m_pid
        // would name a parent that has already exited.
        const char* argv[] = {"tinyproxy", "-d", "-c", config.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int spawned = posix_spawnp(&m_pid, "tinyproxy", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) throw std::runtime_error("tinyproxy could not be started (scripts/setup installs it)");
        // Up to 500 pauses of 10 ms give the proxy about five seconds to open its port; the check
        // after the loop tells success from a time-out.
        for (int i = 0; i < 500 && !accepts(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!accepts()) throw std::runtime_error("tinyproxy does not listen on its port");
    }
    // SIGTERM is sent first, then waitpid blocks until the process is gone. m_dir is destroyed
    // after this body, so the configuration and the log outlive the process.
    ~TinyProxy() {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    TinyProxy(const TinyProxy&) = delete;
    TinyProxy& operator=(const TinyProxy&) = delete;

    int port() const { return m_port; }
    std::string authority() const { return "127.0.0.1:" + std::to_string(m_port); }
    // Requests the proxy has taken so far (plain requests and CONNECT alike).
    std::size_t requests_seen() const {
        std::string log = read_file(log_path());
        std::size_t count = 0;
        // Stepping one character past a hit keeps find from returning the same place again: two
        // logged requests give 2, an empty log gives 0.
        for (std::size_t at = 0; (at = log.find("Request (file descriptor", at)) != std::string::npos; ++at) ++count;
        return count;
    }

private:
    std::filesystem::path log_path() const { return m_dir.path() / "tinyproxy.log"; }
    bool accepts() const {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(m_port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A negative descriptor skips the connect and counts as not listening.
        bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (fd >= 0) ::close(fd);
        return ok;
    }

    TempDir m_dir;
    int m_port;
    pid_t m_pid = -1;
};

}  // namespace quarn::testkit
