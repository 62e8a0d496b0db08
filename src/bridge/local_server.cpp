#include "bridge/local_server.hpp"

#include <sys/socket.h>

#include <httplib.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "bridge/lan_ip.hpp"
#include "bridge/pairing.hpp"
#include "bridge/phone_page.hpp"
#include "codex_control/codex_status.hpp"
#include "platform/log.hpp"

namespace quarn::bridge {
namespace {

using namespace std::chrono_literals;
using Handled = httplib::Server::HandlerResponse;

constexpr std::string_view ok_body = R"({"ok":true})";

// What one request loop needs; copied into the loop when it starts.
struct LoopContext {
    std::string code;
    BridgeSettings settings;
};

// The running loop: the command thread stops its server and joins it.
struct Loop {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
};

struct LoopSlot {
    std::mutex mutex;
    std::optional<Loop> loop;
};

// Never destroyed: the bridge ends with the process, and a joinable thread must not meet a destructor.
LoopSlot& loop_slot() {
    static LoopSlot* slot = new LoopSlot;
    return *slot;
}

std::uint64_t now_seconds(const BridgeSettings& settings) {
    if (settings.now) return settings.now();
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return since.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::seconds>(since).count();
}

std::optional<std::string> lan_address(const BridgeSettings& settings) {
    return settings.lan_address ? settings.lan_address() : lan_ip();
}

std::string access_url(std::string_view address) {
    return "http://" + std::string(address) + ":" + std::to_string(bridge_port);
}

void apply(httplib::Response& res, const HttpAnswer& answer) {
    res.status = answer.status;
    res.set_content(answer.body, answer.content_type.c_str());
}

bool headers_too_large(const httplib::Request& req) {
    if (req.headers.size() > max_header_count) return true;
    std::size_t bytes = 0;
    for (const auto& [name, value] : req.headers) bytes += name.size() + value.size() + 4;
    return bytes > max_header_bytes;
}

std::vector<std::string> pair_headers(const httplib::Request& req) {
    std::vector<std::string> values;
    auto [first, last] = req.headers.equal_range("x-pair");  // the header map compares names without case
    for (auto it = first; it != last; ++it) values.push_back(it->second);
    return values;
}

HttpAnswer thread_answer(const CdpSettings& cdp) {
    json::Record body;
    body["messages"] = cdp_read_thread(cdp);
    return json_resp(json::dump(body), 200);
}

// The non-empty `text` of a JSON object body.
std::optional<std::string> text_to_send(std::string_view body) {
    auto parsed = json::parse(body);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    auto text = parsed->find("text");
    if (text == parsed->end() || !text->is_string() || text->get_ref<const std::string&>().empty()) return std::nullopt;
    return text->get<std::string>();
}

HttpAnswer send_answer(std::string_view body, const CdpSettings& cdp) {
    auto text = text_to_send(body);
    if (!text) return json_resp(R"({"error":"empty"})", 400);
    auto sent = cdp_send_text(*text, cdp);
    if (!sent) {
        json::Record error;
        error["error"] = sent.error();
        return json_resp(json::dump(error), 502);
    }
    return json_resp(std::string(ok_body), 200);
}

// Everything but the send route is answered here, before any body is read. Paths are the raw target
// cut at "?", so no decoding can turn one route into another.
Handled gate_and_route(const httplib::Request& req, httplib::Response& res, const LoopContext& context) {
    if (!RUNNING.load()) {
        // Stopping: nothing more is routed.
        res.status = 503;
        res.set_header("Connection", "close");
        return Handled::Handled;
    }
    if (headers_too_large(req)) {
        res.status = 431;
        return Handled::Handled;
    }
    std::string_view target = req.target;
    std::string_view path = target.substr(0, target.find('?'));
    if (path == "/" || path.starts_with("/index")) {
        apply(res, {.status = 200, .content_type = "text/html; charset=utf-8", .body = std::string(phone_page)});
        return Handled::Handled;
    }
    switch (pass_gate(pair_headers(req), context.code, now_seconds(context.settings))) {
        case Gate::locked:
            apply(res, json_resp(R"({"error":"locked"})", 429));
            return Handled::Handled;
        case Gate::unpaired:
            apply(res, json_resp(R"({"error":"unpaired"})", 401));
            return Handled::Handled;
        case Gate::open:
            break;
    }
    if (req.method == "GET" && path == "/api/status") {
        apply(res, json_resp(std::string(ok_body), 200));
    } else if (req.method == "GET" && path == "/api/thread") {
        apply(res, thread_answer(context.settings.cdp));
    } else if (req.method == "POST" && path == "/api/send") {
        return Handled::Unhandled;  // its body is read next, within the cap
    } else {
        apply(res, json_resp(R"({"error":"not_found"})", 404));
    }
    return Handled::Handled;
}

std::unique_ptr<httplib::Server> make_server(LoopContext context) {
    auto server = std::make_unique<httplib::Server>();
    server->new_task_queue = [] { return new httplib::ThreadPool(1); };
    server->set_keep_alive_max_count(1);
    // A connection that sends nothing holds the only worker for this long at most.
    server->set_keep_alive_timeout(context.settings.io_limit.count());
    server->set_read_timeout(context.settings.io_limit);
    server->set_write_timeout(context.settings.io_limit);
    server->set_payload_max_length(max_body_bytes);
    // Address reuse only: a restart binds past TIME_WAIT, but no other socket may share the port.
    server->set_socket_options([](int fd) {
        int yes = 1;
        (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    auto shared = std::make_shared<const LoopContext>(std::move(context));
    server->set_pre_routing_handler(
        [shared](const httplib::Request& req, httplib::Response& res) { return gate_and_route(req, res, *shared); });
    server->Post("/api/send", [shared](const httplib::Request& req, httplib::Response& res) {
        apply(res, send_answer(req.body, shared->settings.cdp));
    });
    return server;
}

// Stops and joins the loop in the slot, if any. The server's stop only takes once its loop has begun
// listening (before that it does nothing), and is called once: its socket is gone after that.
void end_loop() {
    std::optional<Loop> loop;
    {
        std::lock_guard lock(loop_slot().mutex);
        loop.swap(loop_slot().loop);
    }
    if (!loop) return;
    while (!loop->finished->load() && !loop->server->is_running()) std::this_thread::sleep_for(1ms);
    if (!loop->finished->load()) loop->server->stop();
    loop->thread.join();
}

Result<void> start_loop(std::unique_ptr<httplib::Server> server) {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread;
    try {
        thread = std::thread([s = server.get(), finished] {
            try {
                (void)s->listen_after_bind();
            } catch (...) {
                // An exception must not leave the thread; the loop just ends.
            }
            finished->store(true);
        });
    } catch (const std::system_error& e) {
        return fail(std::string(start_server_error_prefix) + e.what());
    }
    std::lock_guard lock(loop_slot().mutex);
    loop_slot().loop = Loop{std::move(server), std::move(thread), std::move(finished)};
    return {};
}

}  // namespace

json::Record BridgeStatus::to_json() const {
    json::Record out;
    out["running"] = running;
    out["url"] = json::or_null(url);
    out["pair_code"] = json::or_null(pair_code);
    out["codex_cdp"] = codex_cdp;
    return out;
}

HttpAnswer json_resp(std::string body, int status) {
    return {.status = status, .content_type = "application/json", .body = std::move(body)};
}

BridgeStatus status(const BridgeSettings& settings) {
    BridgeStatus out;
    out.running = RUNNING.load();
    {
        auto locked = PAIR_CODE.lock();
        if (!locked.poisoned && !locked.guard->empty()) out.pair_code = *locked.guard;
    }
    if (out.running) {
        if (auto address = lan_address(settings)) out.url = access_url(*address);
    }
    out.codex_cdp = codex_cdp_up(settings.cdp);
    return out;
}

Result<BridgeStatus> start(const BridgeSettings& settings) {
    if (RUNNING.load()) return status(settings);
    if (!ensure_codex_cdp(settings.cdp)) {
        bool installed = codex_control::codex_install_version().installed;
        return fail(std::string(installed ? start_timeout_error : start_no_codex_error));
    }
    auto code = make_pair_code();
    {
        auto guard = TRY(PAIR_CODE.lock_or(std::string(start_lock_error)));
        *guard = code;
    }
    PAIR_FAILS.store(0);
    PAIR_LOCK_UNTIL.store(0);

    end_loop();  // a loop whose stop never came must not hold the port
    auto server = make_server({.code = code, .settings = settings});
    errno = 0;
    if (!server->bind_to_port("0.0.0.0", bridge_port)) {
        int cause = errno;
        return fail(std::string(start_server_error_prefix) + "0.0.0.0:" + std::to_string(bridge_port) + ": " +
                    (cause ? std::strerror(cause) : "bind failed"));
    }
    RUNNING.store(true);
    auto address = lan_address(settings);
    // Never the code: it is the only key to the conversation.
    log::line("bridge up", address ? access_url(*address) : "");
    if (auto started = start_loop(std::move(server)); !started) {
        RUNNING.store(false);
        return fail(started.error());
    }
    return status(settings);
}

void stop() {
    RUNNING.store(false);
    end_loop();
}

}  // namespace quarn::bridge
