// Paired GET /api/status and /api/thread round trips to the bridge on 127.0.0.1:8777, each beside a
// bare Beast server on loopback that answers the very bytes the bridge answered: what the bridge's
// server, its pairing gate and (for the thread) the DevTools read behind it cost over the socket work
// itself. Each round trip is a new connection, as the bridge keeps none open. The conversation comes
// from the test kit's stand-in DevTools page, as a phone would read it once paired (with its session).
#include <benchmark/benchmark.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bridge/local_server.hpp"
#include "support/fake_devtools.hpp"

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

std::string status_request(const std::string& code) {
    return "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:8777\r\nx-pair: " + code + "\r\n\r\n";
}

std::string thread_request(const std::string& session) {
    return "GET /api/thread HTTP/1.1\r\nHost: 127.0.0.1:8777\r\nx-session: " + session + "\r\n\r\n";
}

// The session header of a raw answer.
std::string session_of(const std::string& answer) {
    const std::string name = "x-session: ";
    auto at = answer.find(name);
    if (at == std::string::npos) return {};
    auto start = at + name.size();
    return answer.substr(start, answer.find("\r\n", start) - start);
}

// One round trip on a new connection; the answer's raw bytes up to the server's close.
std::string raw_round_trip(asio::io_context& io, std::uint16_t port, const std::string& request) {
    tcp::socket socket(io);
    socket.connect({asio::ip::address_v4::loopback(), port});
    asio::write(socket, asio::buffer(request));
    std::string answer;
    beast::error_code ec;
    asio::read(socket, asio::dynamic_buffer(answer), ec);
    return answer;
}

// One round trip on a new connection, the answer parsed as HTTP.
unsigned parsed_round_trip(asio::io_context& io, std::uint16_t port, const std::string& request) {
    tcp::socket socket(io);
    socket.connect({asio::ip::address_v4::loopback(), port});
    asio::write(socket, asio::buffer(request));
    beast::flat_buffer buffer;
    beast::http::response<beast::http::string_body> response;
    beast::http::read(socket, buffer, response);
    return response.result_int();
}

// Reads one request per connection and writes `answer` back, then closes.
class BareServer {
public:
    explicit BareServer(std::string answer)
        : m_answer(std::move(answer)), m_acceptor(m_io, {asio::ip::address_v4::loopback(), 0}) {
        m_thread = std::thread([this] { serve(); });
    }
    ~BareServer() {
        m_stopping = true;
        asio::io_context io;
        tcp::socket wake(io);
        beast::error_code ec;
        wake.connect({asio::ip::address_v4::loopback(), port()}, ec);
        m_thread.join();
    }
    std::uint16_t port() const { return m_acceptor.local_endpoint().port(); }

private:
    void serve() {
        while (!m_stopping) {
            beast::error_code ec;
            tcp::socket socket(m_io);
            m_acceptor.accept(socket, ec);
            if (ec || m_stopping) continue;
            beast::flat_buffer buffer;
            beast::http::request<beast::http::string_body> request;
            beast::http::read(socket, buffer, request, ec);
            if (ec) continue;
            asio::write(socket, asio::buffer(m_answer), ec);
            socket.shutdown(tcp::socket::shutdown_both, ec);
        }
    }

    std::string m_answer;
    asio::io_context m_io;
    tcp::acceptor m_acceptor;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

// The bridge, started once for the whole run.
struct Bridge {
    quarn::testkit::FakeDevtools devtools;
    std::string code;
    std::string session;
    std::string answer;         // the bytes of one paired status answer
    std::string thread_answer;  // and of one conversation

    Bridge() {
        const auto conversation = nlohmann::json::array({"写一个测试", "好的，这是测试：\n\nTEST(A, B) {}", "谢谢"});
        devtools.on_command([conversation](const nlohmann::json& command) {
            using quarn::testkit::PageFrame;
            if (command["params"].value("returnByValue", false))
                return std::vector{PageFrame::reply(
                    command["id"], {{"result", {{"type", "string"}, {"value", conversation.dump()}}}})};
            return std::vector{PageFrame::reply(command["id"])};
        });
        quarn::bridge::BridgeSettings settings;
        settings.cdp.port = devtools.port();
        settings.cdp.sleep = [](std::chrono::milliseconds) {};
        settings.lan_address = [] { return std::optional<std::string>(); };
        auto started = quarn::bridge::start(settings);
        if (!started || !started->pair_code) {
            std::fprintf(stderr, "bridge start: %s\n", started ? "no code" : started.error().c_str());
            std::exit(1);
        }
        code = *started->pair_code;
        asio::io_context io;
        answer = raw_round_trip(io, quarn::bridge::bridge_port, status_request(code));
        session = session_of(answer);
        thread_answer = raw_round_trip(io, quarn::bridge::bridge_port, thread_request(session));
        if (session.empty() || thread_answer.find("写一个测试") == std::string::npos) {
            std::fprintf(stderr, "bridge: no session or no conversation\n");
            std::exit(1);
        }
    }
    ~Bridge() { quarn::bridge::stop(); }
};

Bridge& bridge() {
    static Bridge b;
    return b;
}

void BM_BridgePairedStatus(benchmark::State& state) {
    auto& b = bridge();
    auto request = status_request(b.code);
    asio::io_context io;
    for (auto _ : state) {
        if (parsed_round_trip(io, quarn::bridge::bridge_port, request) != 200) state.SkipWithError("not 200");
    }
}
BENCHMARK(BM_BridgePairedStatus)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

void BM_BareBeastSameBytes(benchmark::State& state) {
    BareServer server(bridge().answer);
    auto request = status_request(bridge().code);
    asio::io_context io;
    for (auto _ : state) {
        if (parsed_round_trip(io, server.port(), request) != 200) state.SkipWithError("not 200");
    }
}
BENCHMARK(BM_BareBeastSameBytes)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

void BM_BridgePairedThread(benchmark::State& state) {
    auto& b = bridge();
    asio::io_context io;
    // Pairing again: the status runs above paired thousands of times, and the oldest sessions go.
    auto request = thread_request(session_of(raw_round_trip(io, quarn::bridge::bridge_port, status_request(b.code))));
    for (auto _ : state) {
        if (parsed_round_trip(io, quarn::bridge::bridge_port, request) != 200) state.SkipWithError("not 200");
    }
}
BENCHMARK(BM_BridgePairedThread)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

void BM_BareBeastSameThreadBytes(benchmark::State& state) {
    BareServer server(bridge().thread_answer);
    auto request = thread_request(bridge().session);
    asio::io_context io;
    for (auto _ : state) {
        if (parsed_round_trip(io, server.port(), request) != 200) state.SkipWithError("not 200");
    }
}
BENCHMARK(BM_BareBeastSameThreadBytes)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
