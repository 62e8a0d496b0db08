// A paired GET /api/status round trip to the bridge on 127.0.0.1:8777, beside a bare Beast server on
// loopback that answers the very bytes the bridge answered: what the bridge's server, its pairing gate
// and its one-thread queue cost over the socket work itself. Each round trip is a new connection, as
// the bridge keeps none open.
#include <benchmark/benchmark.h>

#include <httplib.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bridge/local_server.hpp"

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

// A DevTools endpoint that only says it is up, so the bridge starts without Codex.
class DevtoolsUp {
public:
    DevtoolsUp() {
        m_server.Get("/json/version", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{}", "application/json");
        });
        m_port = static_cast<std::uint16_t>(m_server.bind_to_any_port("127.0.0.1"));
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::yield();
    }
    ~DevtoolsUp() {
        m_server.stop();
        m_thread.join();
    }
    std::uint16_t port() const { return m_port; }

private:
    httplib::Server m_server;
    std::uint16_t m_port = 0;
    std::thread m_thread;
};

std::string status_request(const std::string& code) {
    return "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:8777\r\nx-pair: " + code + "\r\n\r\n";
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
    DevtoolsUp devtools;
    std::string code;
    std::string answer;  // the bytes of one paired status answer

    Bridge() {
        quarn::bridge::BridgeSettings settings;
        settings.cdp.port = devtools.port();
        settings.lan_address = [] { return std::optional<std::string>(); };
        auto started = quarn::bridge::start(settings);
        if (!started || !started->pair_code) {
            std::fprintf(stderr, "bridge start: %s\n", started ? "no code" : started.error().c_str());
            std::exit(1);
        }
        code = *started->pair_code;
        asio::io_context io;
        answer = raw_round_trip(io, quarn::bridge::bridge_port, status_request(code));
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

}  // namespace
