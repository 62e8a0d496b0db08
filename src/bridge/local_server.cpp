#include "bridge/local_server.hpp"

#include <memory>
#include <mutex>

#include "bridge/lan_ip.hpp"
#include "bridge/pairing.hpp"
#include "bridge/phone_page.hpp"
#include "codex_control/codex_status.hpp"
#include "platform/log.hpp"

namespace quarn::bridge {
namespace {

constexpr std::string_view ok_body = R"({"ok":true})";

// What the request handlers need; shared by every connection of one run.
struct LoopContext {
    BridgeSettings settings;
};

struct ServerSlot {
    std::mutex mutex;
    std::unique_ptr<HttpServer> server;
};

// Never destroyed: the bridge ends with the process.
ServerSlot& server_slot() {
    static ServerSlot* slot = new ServerSlot;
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

HttpAnswer thread_answer(const CdpSettings& cdp) {
    json::Record body;
    body["messages"] = cdp_read_thread(cdp);
    auto answer = json_resp(json::dump(body), 200);
    answer.headers.emplace_back("Cache-Control", "no-store");
    return answer;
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
    if (!RUNNING.load()) return {.status = 503};  // stopped while the body arrived: nothing is typed
    auto sent = cdp_send_text(*text, cdp);
    if (!sent) {
        json::Record error;
        error["error"] = sent.error();
        return json_resp(json::dump(error), 502);
    }
    return json_resp(std::string(ok_body), 200);
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Only the names the bridge is reached by: a web page that rebinds its own name to this machine still
// sends that name, so it is turned away before anything counts or is typed.
bool host_is_ours(const RequestHead& req, const BridgeSettings& settings) {
    auto hosts = req.values("host");
    if (hosts.size() != 1) return false;
    std::string host = lower(hosts.front());
    const std::string port = ":" + std::to_string(bridge_port);
    if (!host.ends_with(port)) return false;
    host.resize(host.size() - port.size());
    if (host == "127.0.0.1" || host == "localhost") return true;
    auto lan = lan_address(settings);
    return lan && host == *lan;
}

// The media type, any parameter (a charset) set aside. A form or text/plain post needs no preflight
// from a browser, so only a JSON body is taken for typing.
bool is_json_body(const RequestHead& req) {
    auto types = req.values("content-type");
    if (types.size() != 1) return false;
    std::string type = lower(types.front().substr(0, types.front().find(';')));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
    return type == "application/json";
}

// Everything but the send route is answered from the head alone. Paths are the raw target cut at "?",
// so no decoding can turn one route into another.
Routed route(const RequestHead& req, const LoopContext& context) {
    if (!RUNNING.load()) return Routed::now({.status = 503});  // stopping: nothing more is routed
    if (!host_is_ours(req, context.settings)) return Routed::now(json_resp(R"({"error":"misdirected"})", 421));
    std::string_view target = req.target;
    std::string_view path = target.substr(0, target.find('?'));
    if (path == "/" || path.starts_with("/index"))
        return Routed::now({.status = 200, .content_type = "text/html; charset=utf-8", .body = std::string(phone_page)});
    std::vector<std::string> codes, sessions;
    for (auto value : req.values("x-pair")) codes.emplace_back(value);
    for (auto value : req.values(session_header)) sessions.emplace_back(value);
    auto passed = pass_gate({.codes = codes, .sessions = sessions, .peer = req.peer}, now_seconds(context.settings));
    switch (passed.gate) {
        case Gate::locked:
            return Routed::now(json_resp(R"({"error":"locked"})", 429));
        case Gate::unpaired:
            return Routed::now(json_resp(R"({"error":"unpaired"})", 401));
        case Gate::open:
            break;
    }
    // A phone that paired with the code carries the session from now on.
    auto with_session = [session = passed.session](HttpAnswer answer) {
        if (session) answer.headers.emplace_back(std::string(session_header), *session);
        return answer;
    };
    if (req.method == "GET" && path == "/api/status") return Routed::now(with_session(json_resp(std::string(ok_body), 200)));
    if (req.method == "GET" && path == "/api/thread") return Routed::now(with_session(thread_answer(context.settings.cdp)));
    if (req.method == "POST" && path == "/api/send" && !is_json_body(req))
        return Routed::now(with_session(json_resp(R"({"error":"unsupported_media_type"})", 415)));
    if (req.method == "POST" && path == "/api/send")
        return {.with_body = [&context, with_session](std::string body) {
            return with_session(send_answer(body, context.settings.cdp));
        }};
    return Routed::now(with_session(json_resp(R"({"error":"not_found"})", 404)));
}

ServerLimits server_limits(const BridgeSettings& settings) {
    return {.header_bytes = max_header_bytes,
            .header_count = max_header_count,
            .body_bytes = max_body_bytes,
            .connections = max_connections,
            .request_deadline = settings.request_deadline};
}

// Stops the running server, if any: every client is closed and the port freed.
void end_server() {
    std::unique_ptr<HttpServer> server;
    {
        std::lock_guard lock(server_slot().mutex);
        server.swap(server_slot().server);
    }
    if (server) server->stop();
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
    pairing_begin(code, [](const std::string& replaced) {
        auto locked = PAIR_CODE.lock();
        if (!locked.poisoned) *locked.guard = replaced;
    });

    end_server();  // a server whose stop never came must not hold the port
    auto context = std::make_shared<const LoopContext>(LoopContext{.settings = settings});
    auto server = HttpServer::bind("0.0.0.0", bridge_port, server_limits(settings),
                                   [context](const RequestHead& req) { return route(req, *context); });
    if (!server) return fail(std::string(start_server_error_prefix) + server.error());
    RUNNING.store(true);
    auto address = lan_address(settings);
    // Never the code: it is the only key to the conversation.
    log::line("bridge up", address ? access_url(*address) : "");
    if (auto started = (*server)->start(); !started) {
        RUNNING.store(false);
        return fail(std::string(start_server_error_prefix) + started.error());
    }
    {
        std::lock_guard lock(server_slot().mutex);
        server_slot().server = std::move(*server);
    }
    return status(settings);
}

void stop() {
    RUNNING.store(false);
    end_server();
}

}  // namespace quarn::bridge
