// The bridge's server on 127.0.0.1:8777 against peers that do not play by the rules: floods of
// headers or body, slow and idle connections, more connections than it serves at once. Raw sockets,
// so each peer sends exactly the bytes it means to. These tests bind the fixed port.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "bridge/local_server.hpp"
#include "platform/http.hpp"
#include "shell/app_roots.hpp"
#include "support/fake_devtools.hpp"
#include "support/stand_ins.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::bridge;
using namespace std::chrono_literals;
using ::testing::IsEmpty;
using Json = nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;

std::size_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// One TCP connection to the bridge that sends exactly what it is told.
class RawPeer {
public:
    RawPeer() : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(bridge_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawPeer() { ::close(m_fd); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool connected() const { return m_connected; }

    // False once the server no longer takes bytes (it closed or reset the connection).
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            pollfd p{.fd = m_fd, .events = POLLOUT, .revents = 0};
            if (::poll(&p, 1, 20'000) != 1) return false;  // a stalled server counts as refusing
            auto n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            m_sent += static_cast<std::size_t>(n);
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Everything the server sends until it closes (or resets) the connection, waiting up to `limit`.
    std::string read_to_close(std::chrono::milliseconds limit = 20s) {
        std::string out;
        auto deadline = Clock::now() + limit;
        char buffer[4096];
        while (Clock::now() < deadline) {
            pollfd p{.fd = m_fd, .events = POLLIN, .revents = 0};
            if (::poll(&p, 1, 50) != 1) continue;
            auto n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                m_closed = true;
                break;
            }
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }

    bool closed() const { return m_closed; }
    std::size_t sent() const { return m_sent; }

private:
    int m_fd;
    bool m_connected = false;
    bool m_closed = false;
    std::size_t m_sent = 0;
};

// The status of a raw answer; 0 when none came (the connection was reset first).
int status_of(const std::string& answer) {
    if (!answer.starts_with("HTTP/1.1 ") || answer.size() < 12) return 0;
    return std::stoi(answer.substr(9, 3));
}

class HostilePeers : public ::testing::Test {
protected:
    void SetUp() override {
        m_tools.add("pkill");
        std::filesystem::create_directories(m_home.root() / "Applications");
        shell::set_app_roots({.applications = m_home.root() / "Applications"});
    }
    void TearDown() override {
        stop();
        shell::set_app_roots({});
    }

    std::string start_bridge(std::chrono::milliseconds deadline = 10s) {
        BridgeSettings s;
        s.cdp.port = m_devtools.port();
        s.cdp.sleep = [](std::chrono::milliseconds) {};
        s.lan_address = [] { return std::optional<std::string>("192.168.7.20"); };
        s.request_deadline = deadline;
        auto started = start(s);
        EXPECT_TRUE(started) << started.error();
        return started && started->pair_code ? *started->pair_code : std::string();
    }

    static long paired_status(const std::string& code) {
        auto answer = http::send({.url = "http://127.0.0.1:8777/api/status",
                                  .headers = {{"x-pair", code}},
                                  .timeout = 20s,
                                  .proxy = http::Proxy::none});
        if (answer) return answer->status;
        return answer.error().kind == http::FailureKind::status ? answer.error().status : 0;
    }

    std::size_t inserts() const {
        std::size_t count = 0;
        for (const auto& command : m_devtools.commands())
            if (command.value("method", "") == "Input.insertText") ++count;
        return count;
    }

    testkit::TempHome m_home;
    testkit::StandIns m_tools;
    testkit::FakeDevtools m_devtools;
};

}  // namespace

TEST_F(HostilePeers, FloodsAreCutOffWhileReadingAndLeaveNoMemoryBehind) {
    auto code = start_bridge();
    const std::size_t before = resident_bytes();
    const std::string line(8 * 1024, 'a');
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'b') + "\r\n";
    struct Case {
        const char* name;
        std::string head;
        std::function<std::string(std::size_t)> piece;  // the i-th piece streamed after the head
        std::size_t pieces;
        int status;  // the answer when it arrives before the reset
    };
    const Case cases[] = {
        {"200,000 header lines of 8 KB", "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:8777\r\n",
         [&](std::size_t i) { return "x-filler-" + std::to_string(i) + ": " + line + "\r\n"; }, 200'000, 431},
        {"one header of 1 MB", "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:8777\r\nx-big: ",
         [&](std::size_t) { return line; }, 128, 431},
        {"a chunked body of 50 MB",
         "POST /api/send HTTP/1.1\r\nHost: 127.0.0.1:8777\r\nx-pair: " + code +
             "\r\ncontent-type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
         [&](std::size_t) { return chunk; }, 800, 413},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer;
        ASSERT_TRUE(peer.connected());
        bool all_sent = peer.send(c.head);
        for (std::size_t i = 0; all_sent && i < c.pieces; ++i) all_sent = peer.send(c.piece(i));
        // Socket buffers take a megabyte or so; a flood far past that must meet a closed connection.
        if (c.pieces * c.piece(0).size() > 16 * 1024 * 1024) {
            EXPECT_FALSE(all_sent) << "the server read the whole flood (" << peer.sent() << " bytes)";
        }
        auto answer = peer.read_to_close();
        EXPECT_TRUE(peer.closed());
        if (int status = status_of(answer)) {
            EXPECT_EQ(status, c.status);
        }
    }
    EXPECT_EQ(inserts(), 0u);
    EXPECT_LT(resident_bytes(), before + 50 * 1024 * 1024);
    EXPECT_EQ(paired_status(code), 200) << "the server still answers";
}

TEST_F(HostilePeers, ADeclaredLengthOverTheCapIsRefusedBeforeTheBody) {
    auto code = start_bridge();
    RawPeer peer;
    ASSERT_TRUE(peer.send("POST /api/send HTTP/1.1\r\nHost: 127.0.0.1:8777\r\nx-pair: " + code +
                          "\r\ncontent-type: application/json\r\nContent-Length: 52428800\r\n\r\n"));
    // Not a byte of the body was sent: the answer cannot have waited for it.
    EXPECT_EQ(status_of(peer.read_to_close()), 413);
    EXPECT_EQ(inserts(), 0u);
}

TEST_F(HostilePeers, SlowPeersHoldNeitherTheHonestClientNorTheStop) {
    // A deadline far beyond the test: only the stop can end the slow peers.
    auto code = start_bridge(10min);
    std::vector<std::unique_ptr<RawPeer>> slow;
    for (int i = 0; i < 10; ++i) {
        slow.push_back(std::make_unique<RawPeer>());
        ASSERT_TRUE(slow.back()->send("GET /api/status HTTP/1.1\r\nHo"));
    }
    for (int i = 0; i < 5; ++i) EXPECT_EQ(paired_status(code), 200) << i;

    stop();
    for (auto& peer : slow) {
        (void)peer->read_to_close();
        EXPECT_TRUE(peer->closed());
    }
    EXPECT_FALSE(RawPeer().connected()) << "the port is closed";
}

TEST_F(HostilePeers, AConnectionAboveTheCapIsRefusedAtOnce) {
    auto code = start_bridge(10min);
    std::vector<std::unique_ptr<RawPeer>> idle;
    for (unsigned i = 0; i < max_connections; ++i) {
        idle.push_back(std::make_unique<RawPeer>());
        ASSERT_TRUE(idle.back()->send("G"));
    }
    RawPeer extra;
    ASSERT_TRUE(extra.send("GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:8777\r\nx-pair: " + code + "\r\n\r\n"));
    EXPECT_EQ(status_of(extra.read_to_close()), 503);

    idle.pop_back();  // one slot comes free once the server sees this one go
    long status = 0;
    for (auto until = Clock::now() + 20s; status != 200 && Clock::now() < until;) status = paired_status(code);
    EXPECT_EQ(status, 200);
}

TEST_F(HostilePeers, AHeadThatTricklesIsCutAtTheDeadline) {
    start_bridge(1s);
    RawPeer peer;
    // One byte every 100 ms: the whole head would take half a minute.
    const std::string head = "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:8777\r\nx-pair: 000000\r\nx-pad: " +
                             std::string(200, 'p') + "\r\n\r\n";
    bool all_sent = true;
    for (char c : head) {
        if (!(all_sent = peer.send(std::string(1, c)))) break;
        pollfd p{.fd = -1, .events = 0, .revents = 0};
        (void)::poll(&p, 0, 100);
    }
    EXPECT_FALSE(all_sent) << "the trickle was read to its end";
    EXPECT_THAT(m_devtools.commands(), IsEmpty());
}
