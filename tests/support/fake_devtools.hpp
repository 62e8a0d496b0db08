// fake_devtools.hpp — a scripted DevTools endpoint on 127.0.0.1, for the code that drives the Codex app.
// One port serves what a browser started with a debugging port serves: GET /json/version, GET /json
// (the target list) and WebSocket upgrades for pages. The test scripts the answers: the status of
// /json/version, the body of /json, what a page sends back for each command (text, binary or ping
// frames) and redirects of upgrades. Every HTTP request, upgrade and command is recorded, and so is
// whether each page connection was ended with a closing handshake. Runs until destroyed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarn::testkit {

struct PageFrame {
    enum class Kind { text, binary, ping };
    Kind kind = Kind::text;
    std::string data{};

    static PageFrame text(std::string data) { return {Kind::text, std::move(data)}; }
    static PageFrame binary(std::string data) { return {Kind::binary, std::move(data)}; }
    static PageFrame ping() { return {Kind::ping, {}}; }
    // {"id":ID,"result":RESULT}
    static PageFrame reply(std::uint64_t id, const nlohmann::json& result = nlohmann::json::object());
    // {"method":METHOD,"params":{}}, as the page's own notifications look.
    static PageFrame event(const std::string& method);
};

// The frames a page sends for one command (parsed; null when it was not JSON), in order. Runs on the
// connection's thread.
using PageScript = std::function<std::vector<PageFrame>(const nlohmann::json& command)>;

// One page connection as the endpoint saw it.
struct PageSession {
    std::string path{};
    std::vector<nlohmann::json> commands{};
    bool closing_handshake = false;  // the client sent a close frame
};

class FakeDevtools {
public:
    // Port 0 picks a free one. The default script answers every command with an empty result.
    explicit FakeDevtools(std::uint16_t port = 0);
    ~FakeDevtools();
    FakeDevtools(const FakeDevtools&) = delete;
    FakeDevtools& operator=(const FakeDevtools&) = delete;

    std::uint16_t port() const { return m_port; }
    // "ws://HOST:PORT/devtools/page/fake", the page the default target list names.
    std::string page_url(const std::string& host = "127.0.0.1") const;

    void set_version_status(int status);
    // The body of /json; by default one page target at page_url().
    void set_targets(std::string body);
    void on_command(PageScript script);
    // Upgrades asked on `path` get `status` with this Location instead.
    void redirect(const std::string& path, const std::string& location, int status = 302);

    std::size_t http_requests(const std::string& path) const;
    // Every command of every page connection so far, oldest first.
    std::vector<nlohmann::json> commands() const;
    // The page connections in the order they were opened, once every one of them has ended (waits
    // up to five seconds for that, so what they recorded is complete).
    std::vector<PageSession> sessions() const;

private:
    void accept_loop();
    void serve(int fd);
    void serve_page(int fd, std::size_t session);

    std::uint16_t m_port = 0;
    int m_listen_fd = -1;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_stopping = false;
    int m_version_status = 200;
    std::string m_targets{};
    PageScript m_script{};
    std::map<std::string, std::pair<int, std::string>> m_redirects{};
    std::map<std::string, std::size_t> m_http_requests{};
    std::vector<PageSession> m_sessions{};
    std::size_t m_pages_open = 0;
    std::set<int> m_open_fds{};
    std::thread m_accept_thread{};
    std::vector<std::thread> m_connection_threads{};
};

}  // namespace quarn::testkit
