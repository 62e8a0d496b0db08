// A stand-in for the voice sidecar: reads the start line, serves /healthz and the call endpoints on
// 127.0.0.1:<--port>, and exits when its standard input closes.
// FAKE_SIDECAR_MODE: "serve" (default); "exit" quits right after the start line; "silent" never
// listens; "other_instance" answers health checks for another instance; "ignore_eof" keeps serving
// after its input closed, until it is killed; "hold_answer" keeps each call waiting for its answer until
// the input closes, then refuses it.
// FAKE_SIDECAR_RECORD: a file that gets its pid, the start line, each call body and "eof" when input closes.
#include <httplib.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace {

std::mutex record_mutex;

std::mutex input_mutex;
std::condition_variable input_closed_signal;
bool input_closed = false;

void record(const std::string& line) {
    const char* path = std::getenv("FAKE_SIDECAR_RECORD");
    if (!path) return;
    std::lock_guard lock(record_mutex);
    std::ofstream(path, std::ios::app) << line << "\n";
}

void wait_for_end_of_input() {
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    std::lock_guard lock(input_mutex);
    input_closed = true;
    input_closed_signal.notify_all();
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--port") port = std::atoi(argv[i + 1]);
    std::string mode = std::getenv("FAKE_SIDECAR_MODE") ? std::getenv("FAKE_SIDECAR_MODE") : "serve";

    std::string line;
    if (!std::getline(std::cin, line)) return 2;
    record("pid " + std::to_string(::getpid()));
    record("start " + line);
    auto start = nlohmann::json::parse(line, nullptr, false);
    if (mode == "exit" || start.is_discarded()) return 1;
    if (mode == "silent") {
        wait_for_end_of_input();
        record("eof");
        return 0;
    }
    std::string instance = mode == "other_instance" ? "someone-else" : start.value("instance", "");
    std::string bearer = "Bearer " + start.value("local_token", "");

    httplib::Server server;
    server.Get("/healthz", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(nlohmann::json{{"service", "quarn-voice-sidecar"}, {"instance", instance}}.dump(),
                        "application/json");
    });
    server.Post("/live", [&](const httplib::Request& req, httplib::Response& res) {
        record("live " + req.body);
        if (req.get_header_value("Authorization") != bearer) {
            res.status = 401;
            return;
        }
        if (mode == "hold_answer") {
            std::unique_lock lock(input_mutex);
            input_closed_signal.wait(lock, [] { return input_closed; });
            res.status = 503;
            return;
        }
        res.status = 201;
        res.set_header("Location", "/v1/realtime/calls/call_1");
        res.set_content("v=0\r\no=answer\r\n", "application/sdp");
    });
    server.Delete(R"(/v1/realtime/calls/([A-Za-z0-9_-]+))", [&](const httplib::Request& req, httplib::Response& res) {
        record("delete " + std::string(req.matches[1]));
        if (req.get_header_value("Authorization") != bearer)
            res.status = 401;
        else
            res.status = req.matches[1] == "call_1" ? 204 : 404;
    });
    if (!server.bind_to_port("127.0.0.1", port)) return 3;
    std::thread serving([&] { server.listen_after_bind(); });
    wait_for_end_of_input();
    record("eof");
    if (mode == "ignore_eof") {
        serving.join();
        return 0;
    }
    server.stop();
    serving.join();
    return 0;
}
