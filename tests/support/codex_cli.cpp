/*
 * Runs the Codex CLI as a child process on a temporary home, either once to its end or as a
 * long-lived app server that takes requests over stdio. Both ways share one binary path and one
 * environment. The network switch acts on the calling process, so it has to come before a child is
 * started, which then inherits the namespace. The event helpers build the stream text that a fake
 * model provider sends back.
 */
#include "support/codex_cli.hpp"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace quarn::testkit {

std::filesystem::path codex_binary() {
    return QUARN_CODEX_BINARY;
}

::testing::AssertionResult enter_private_network() {
    if (::unshare(CLONE_NEWNET) != 0) {
        // The ids are read before the second unshare because inside a new, unmapped user namespace
        // they would read as the overflow id. That unshare also needs a process with a single
        // thread.
        uid_t uid = ::getuid();
        gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            return ::testing::AssertionFailure() << "unshare: " << std::strerror(errno);
        // The kernel lets an unprivileged process write gid_map only after setgroups is denied.
        // Each temporary stream closes at its semicolon, which keeps the writes in order. For uid
        // 1000 the map "0 1000 1" makes that one user root inside.
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    auto up = process::run({.argv = {"ip", "link", "set", "lo", "up"}});
    if (!up || !up->success())
        return ::testing::AssertionFailure() << "ip link set lo up: " << (up ? up->err : up.error());
    return ::testing::AssertionSuccess();
}

std::vector<std::pair<std::string, std::string>> codex_env(const TempHome& home) {
    return {{"HOME", home.home().string()}, {"CODEX_HOME", home.codex_home().string()}};
}

Result<process::Output> run_codex(const TempHome& home, std::vector<std::string> args, const std::filesystem::path& cwd,
                                  std::chrono::seconds timeout) {
    args.insert(args.begin(), codex_binary().string());
    return process::run(
        {.argv = std::move(args), .env_set = codex_env(home), .cwd = cwd, .stdin_data = "", .timeout = timeout});
}

CodexAppServer::CodexAppServer(const TempHome& home)
    : m_process({codex_binary().string(), "app-server"}, codex_env(home)) {
    // The handshake uses up id 1, so a test's first request carries id 2.
    json::Map client = json::Map::object();
    client["clientInfo"] = {{"name", "quarn-tests"}, {"version", "1"}};
    if (auto initialised = request("initialize", std::move(client)); !initialised)
        throw std::runtime_error("codex app-server initialize: " + initialised.error());
    m_process.send(R"({"method":"initialized"})"
                   "\n");
}

Result<json::Map> CodexAppServer::request(std::string_view method, json::Map params) {
    int id = m_next_id++;
    json::Map message = json::Map::object();
    message["id"] = id;
    message["method"] = std::string(method);
    message["params"] = std::move(params);
    m_process.send(json::dump(message) + "\n");
    // Notifications come in between; the answer is the message that carries our id.
    while (auto line = m_process.read_line(std::chrono::seconds(60))) {
        auto reply = json::parse(*line);
        // Ids are not reused, so a late answer to an earlier request that gave up is skipped here
        // too.
        if (!reply || !reply->is_object() || reply->value("id", json::Map()) != id) continue;
        if (reply->contains("error")) return fail(json::dump((*reply)["error"]));
        return (*reply)["result"];
    }
    return fail("no answer to " + std::string(method) + ": " + m_process.error_output());
}

json::Record sse_event(std::string_view json_text) {
    return json::parse_strict_ordered(json_text).value();
}

std::string sse(const std::vector<json::Record>& events) {
    std::string body;
    // The blank line ends an event. Each event needs a string "type", which is sent both as the
    // event name and inside the data.
    for (const auto& event : events)
        body += "event: " + event["type"].get<std::string>() + "\ndata: " + json::dump(event) + "\n\n";
    return body;
}

}  // namespace quarn::testkit
