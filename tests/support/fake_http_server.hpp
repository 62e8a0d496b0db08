// fake_http_server.hpp — scripted HTTP(S) servers on 127.0.0.1 for tests.
// Each route (method + path) answers from a script: a queue of replies (the last one repeats) or a
// function of the request. Every request is recorded. Unscripted routes answer 404. The servers bind
// port 0 and run until destroyed; delays end early when the server stops.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace quarn::testkit {

struct RecordedRequest {
    std::string method{};
    std::string path{};                                 // without the query
    std::string query{};                                // the raw text after "?", empty when none
    std::multimap<std::string, std::string> headers{};  // names lower-cased
    std::string body{};

    std::optional<std::string> header(const std::string& name) const;
    std::size_t header_count(const std::string& name) const;
};

struct Reply {
    int status = 200;
    std::string body{};
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers{};
    std::chrono::milliseconds delay{0};  // before the status line
    // When set, the body is sent chunked, one write per element, `chunk_delay` apart.
    std::optional<std::vector<std::string>> chunks{};
    std::chrono::milliseconds chunk_delay{0};
    // The chunked body breaks off after its chunks: the connection closes without the final chunk.
    bool cut = false;

    // `status` with `sent` of a JSON body as chunks, then the connection closes mid-body.
    static Reply cut_short(int status, std::string sent = R"({"detail":)");
    // `status` with `sent` of a JSON body, then nothing more until the server stops.
    static Reply stalled(int status, std::string sent = R"({"detail":)");

    static Reply json(std::string body, int status = 200);
    static Reply text(std::string body, int status = 200);
    static Reply redirect(std::string location, int status = 302);
};

using Handler = std::function<Reply(const RecordedRequest&)>;

// A CA and a server certificate for "localhost" and 127.0.0.1 signed by it, made with openssl.
struct TestCertificates {
    std::filesystem::path ca_file;
    std::filesystem::path cert_file;
    std::filesystem::path key_file;

    // Writes the files into `dir`; throws when openssl fails. `names` are the server certificate's
    // subject alternative names.
    static TestCertificates create(const std::filesystem::path& dir,
                                   const std::string& names = "DNS:localhost,IP:127.0.0.1");
};

// A fixed port of 127.0.0.1, for a peer built with the server's address (a page built for a test) or
// one that only speaks to a standard port (443 inside a private network); 0 is any free port.
struct FixedPort {
    int port;
};

class FakeHttpServer {
public:
    FakeHttpServer();                                      // plain http
    explicit FakeHttpServer(FixedPort fixed);              // plain http on 127.0.0.1:fixed.port
    explicit FakeHttpServer(const TestCertificates& tls);  // https
    FakeHttpServer(const TestCertificates& tls, FixedPort fixed);
    virtual ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    // Queue replies for a route; the last queued reply keeps answering.
    void on(const std::string& method, const std::string& path, Reply reply);
    void on(const std::string& method, const std::string& path, Handler handler);
    // Answer every unscripted route with this (a stand-in proxy, a catch-all).
    void on_any(Handler handler);

    int port() const { return m_port; }
    // "http://127.0.0.1:PORT" (or https); `host` replaces the address, such as "localhost".
    std::string origin(const std::string& host = "127.0.0.1") const;
    std::string url(const std::string& path, const std::string& host = "127.0.0.1") const;

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests_to(const std::string& path) const;

protected:
    void start(int port = 0);

private:
    struct Route {
        std::deque<Reply> replies;
        Handler handler;
    };
    Reply answer(const RecordedRequest& request);
    bool wait_or_stop(std::chrono::milliseconds delay);

    std::unique_ptr<httplib::Server> m_server;
    bool m_tls = false;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_stopping_cv;
    bool m_stopping = false;
    std::map<std::pair<std::string, std::string>, Route> m_routes;
    Handler m_fallback;
    std::vector<RecordedRequest> m_requests;
};

// The organisation's admin server as tests script it.
class FakeAdminServer : public FakeHttpServer {
public:
    using FakeHttpServer::FakeHttpServer;
};

// The model gateway; adds server-sent event streams.
class FakeGateway : public FakeHttpServer {
public:
    using FakeHttpServer::FakeHttpServer;
    struct Event {
        std::string name{};  // empty: no "event:" line
        std::string data{};
    };
    // Streams the events as text/event-stream, `gap` apart.
    void stream(const std::string& method, const std::string& path, const std::vector<Event>& events,
                std::chrono::milliseconds gap = std::chrono::milliseconds(0));
};

// A loopback port that nothing listens on (bound, read back and closed).
int unused_loopback_port();

}  // namespace quarn::testkit
