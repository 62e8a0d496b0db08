#include "support/fake_http_server.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/base/ascii.hpp"
#include "platform/process.hpp"
#include "support/temp_home.hpp"

namespace quarn::testkit {
namespace {

void run_openssl(std::vector<std::string> args) {
    args.insert(args.begin(), "openssl");
    auto out = process::run({.argv = args, .timeout = std::chrono::seconds(30)});
    if (!out) throw std::runtime_error(out.error());
    if (!out->success()) throw std::runtime_error("openssl " + args.at(1) + ": " + out->err);
}

}  // namespace

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    auto it = headers.find(ascii_lower(name));
    if (it == headers.end()) return std::nullopt;
    return it->second;
}

std::size_t RecordedRequest::header_count(const std::string& name) const {
    return headers.count(ascii_lower(name));
}

Reply Reply::json(std::string body, int status) {
    return Reply{.status = status, .body = std::move(body)};
}

Reply Reply::text(std::string body, int status) {
    return Reply{.status = status, .body = std::move(body), .content_type = "text/plain; charset=utf-8"};
}

Reply Reply::cut_short(int status, std::string sent) {
    return Reply{.status = status, .chunks = std::vector<std::string>{std::move(sent)}, .cut = true};
}

Reply Reply::stalled(int status, std::string sent) {
    return Reply{.status = status, .chunks = std::vector<std::string>{std::move(sent)}, .chunk_delay = std::chrono::hours(24)};
}

Reply Reply::redirect(std::string location, int status) {
    return Reply{.status = status, .content_type = "text/plain", .headers = {{"Location", std::move(location)}}};
}

TestCertificates TestCertificates::create(const std::filesystem::path& dir, const std::string& names) {
    TestCertificates certs{dir / "ca.pem", dir / "server.pem", dir / "server.key"};
    auto ca_key = (dir / "ca.key").string(), csr = (dir / "server.csr").string(), ext = (dir / "server.ext").string();
    write_file(ext, "subjectAltName=" + names +
                        "\nbasicConstraints=CA:FALSE\n"
                        "extendedKeyUsage=serverAuth\n");
    run_openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                 ca_key, "-out", certs.ca_file.string(), "-days", "2", "-subj", "/CN=quarn test CA", "-addext",
                 "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    run_openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                 certs.key_file.string(), "-out", csr, "-subj", "/CN=localhost"});
    run_openssl({"x509", "-req", "-in", csr, "-CA", certs.ca_file.string(), "-CAkey", ca_key, "-CAcreateserial", "-out",
                 certs.cert_file.string(), "-days", "2", "-extfile", ext});
    return certs;
}

FakeHttpServer::FakeHttpServer() : m_server(std::make_unique<httplib::Server>()) {
    start();
}

FakeHttpServer::FakeHttpServer(FixedPort fixed) : m_server(std::make_unique<httplib::Server>()) {
    start(fixed.port);
}

FakeHttpServer::FakeHttpServer(const TestCertificates& tls) : FakeHttpServer(tls, FixedPort{0}) {}

FakeHttpServer::FakeHttpServer(const TestCertificates& tls, FixedPort fixed)
    : m_server(std::make_unique<httplib::SSLServer>(tls.cert_file.c_str(), tls.key_file.c_str())), m_tls(true) {
    if (!m_server->is_valid()) throw std::runtime_error("https server: certificate not usable");
    start(fixed.port);
}

void FakeHttpServer::start(int port) {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest rec;
        rec.method = req.method;
        rec.path = req.path;
        if (auto q = req.target.find('?'); q != std::string::npos) rec.query = req.target.substr(q + 1);
        for (const auto& [name, value] : req.headers) rec.headers.emplace(ascii_lower(name), value);
        rec.body = req.body;
        Reply reply = answer(rec);
        if (!wait_or_stop(reply.delay)) return;
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers) res.set_header(name, value);
        if (!reply.chunks) {
            res.set_content(reply.body, reply.content_type);
            return;
        }
        res.set_chunked_content_provider(reply.content_type, [this, chunks = *reply.chunks, gap = reply.chunk_delay,
                                                              cut = reply.cut](size_t, httplib::DataSink& sink) {
            for (const auto& chunk : chunks) {
                if (!sink.write(chunk.data(), chunk.size())) return false;
                if (!wait_or_stop(gap)) return false;
            }
            if (cut) return false;  // the server drops the connection without the last chunk
            sink.done();
            return true;
        });
    };
    for (auto method : {&httplib::Server::Get, &httplib::Server::Post, &httplib::Server::Put, &httplib::Server::Patch,
                        &httplib::Server::Delete, &httplib::Server::Options})
        (m_server.get()->*method)(".*", handle);

    m_port =
        port > 0 ? (m_server->bind_to_port("127.0.0.1", port) ? port : -1) : m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) throw std::runtime_error("fake server: bind 127.0.0.1 failed");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // A stop() that comes before the loop runs is lost and the destructor would wait for ever.
    for (int i = 0; i < 5000 && !m_server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeHttpServer::~FakeHttpServer() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopping_cv.notify_all();
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

bool FakeHttpServer::wait_or_stop(std::chrono::milliseconds delay) {
    std::unique_lock lock(m_mutex);
    if (delay.count() > 0) m_stopping_cv.wait_for(lock, delay, [this] { return m_stopping; });
    return !m_stopping;
}

Reply FakeHttpServer::answer(const RecordedRequest& request) {
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        auto it = m_routes.find({request.method, request.path});
        if (it != m_routes.end()) {
            Route& route = it->second;
            if (!route.replies.empty()) {
                Reply reply = route.replies.front();
                if (route.replies.size() > 1) route.replies.pop_front();
                return reply;
            }
            handler = route.handler;
        } else {
            handler = m_fallback;
        }
    }
    if (handler) return handler(request);
    return Reply::text("no scripted reply for " + request.method + " " + request.path, 404);
}

void FakeHttpServer::on(const std::string& method, const std::string& path, Reply reply) {
    std::lock_guard lock(m_mutex);
    Route& route = m_routes[{method, path}];
    route.handler = nullptr;
    route.replies.push_back(std::move(reply));
}

void FakeHttpServer::on(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(m_mutex);
    m_routes[{method, path}] = Route{{}, std::move(handler)};
}

void FakeHttpServer::on_any(Handler handler) {
    std::lock_guard lock(m_mutex);
    m_fallback = std::move(handler);
}

std::string FakeHttpServer::origin(const std::string& host) const {
    return std::string(m_tls ? "https://" : "http://") + host + ":" + std::to_string(m_port);
}

std::string FakeHttpServer::url(const std::string& path, const std::string& host) const {
    return origin(host) + path;
}

std::vector<RecordedRequest> FakeHttpServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<RecordedRequest> FakeHttpServer::requests_to(const std::string& path) const {
    std::vector<RecordedRequest> out;
    for (auto& r : requests())
        if (r.path == path) out.push_back(std::move(r));
    return out;
}

void FakeGateway::stream(const std::string& method, const std::string& path, const std::vector<Event>& events,
                         std::chrono::milliseconds gap) {
    std::vector<std::string> chunks;
    for (const auto& e : events) {
        std::string chunk;
        if (!e.name.empty()) chunk += "event: " + e.name + "\n";
        chunk += "data: " + e.data + "\n\n";
        chunks.push_back(std::move(chunk));
    }
    on(method, path, Reply{.content_type = "text/event-stream", .chunks = std::move(chunks), .chunk_delay = gap});
}

int unused_loopback_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("unused_loopback_port: bind failed");
    int port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

}  // namespace quarn::testkit
