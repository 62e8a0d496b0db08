#include "bridge/cdp.hpp"

#include <filesystem>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "bridge/devtools_listener.hpp"
#include "codex_control/codex_status.hpp"
#include "codex_control/system_tool.hpp"
#include "platform/http.hpp"
#include "platform/process.hpp"
#include "shell/app_roots.hpp"

namespace quarn::bridge {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds up_timeout = 800ms;
constexpr std::chrono::milliseconds list_timeout = 1500ms;
constexpr int max_messages_per_reply = 50;
constexpr unsigned max_page_redirects = 3;

// Focuses Codex's composer when the page has one.
constexpr std::string_view focus_script =
    "(document.querySelector('.ProseMirror')||{}).focus && document.querySelector('.ProseMirror').focus()";

// The visible conversation as a JSON text: the messages that carry an author role, else the outermost
// message or markdown blocks; consecutive repeats once; the last 12.
constexpr std::string_view read_script = R"js((() => {
  let nodes = Array.from(document.querySelectorAll('[data-message-author-role]'));
  if (nodes.length === 0) {
    const all = Array.from(document.querySelectorAll('[class*="message"],[class*="markdown"]'));
    nodes = all.filter((el) => !all.some((other) => other !== el && other.contains(el)));
  }
  const texts = [];
  for (const el of nodes) {
    const text = (el.innerText || '').trim();
    if (text === '' || text === texts[texts.length - 1]) continue;
    texts.push(text);
  }
  return JSON.stringify(texts.slice(-12));
})())js";

std::string endpoint(const CdpSettings& settings, std::string_view path) {
    return "http://127.0.0.1:" + std::to_string(settings.port) + std::string(path);
}

void pause(const CdpSettings& settings, std::chrono::milliseconds duration) {
    if (settings.sleep)
        settings.sleep(duration);
    else
        std::this_thread::sleep_for(duration);
}

bool is_local_page(std::string_view address, std::uint16_t port) {
    auto url = websocket::parse_url(address);
    return url && !url->tls && (url->host == "127.0.0.1" || url->host == "localhost") && url->port == port;
}

std::optional<std::filesystem::path> codex_app_executable() {
    auto apps = shell::app_roots().applications;
    for (auto candidate : {apps / "Codex.app/Contents/MacOS/Codex", apps / "ChatGPT.app/Contents/MacOS/ChatGPT"}) {
        std::error_code ec;
        if (std::filesystem::exists(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec);
}

// What the user types goes only to the Codex app: a process this app started (ensure_codex_cdp's
// Codex), or one running a Codex (or ChatGPT) bundle executable. Any other local program that took the
// port first gets nothing. This process itself is no stranger either (the app listens on no such
// port; a test's stand-in endpoint does).
bool vouch_for(pid_t pid) {
    if (pid == ::getpid() || process_parent(pid) == ::getpid()) return true;
    auto running = process_executable(pid);
    auto codex = codex_app_executable();
    return running && codex && same_file(*running, *codex);
}

// The socket last found trustworthy: finding its holder means a look through every process, so it is
// done again only when the listening socket is another one.
struct TrustedSocket {
    std::mutex mutex{};
    std::string inode{};
};

TrustedSocket& trusted_socket() {
    static TrustedSocket* s = new TrustedSocket;
    return *s;
}

bool trusted_listener(std::uint16_t port) {
    auto inode = listener_inode(port);
    if (!inode) return false;
    auto& known = trusted_socket();
    {
        std::lock_guard lock(known.mutex);
        if (known.inode == *inode) return true;
    }
    auto pid = socket_holder(*inode);
    if (!pid || !vouch_for(*pid)) return false;
    std::lock_guard lock(known.mutex);
    known.inode = *inode;
    return true;
}

Result<websocket::Connection> open_page(const std::string& address) {
    return websocket::Connection::open(address, {.max_redirects = max_page_redirects});
}

bool is_reply_to(const json::Map& message, std::uint64_t id) {
    if (!message.is_object()) return false;
    auto found = message.find("id");
    // Negative ids parse as signed numbers, fractions as floats: neither is a reply.
    return found != message.end() && found->is_number_unsigned() && found->get<std::uint64_t>() == id;
}

}  // namespace

bool codex_cdp_up(const CdpSettings& settings) {
    auto answer = http::send({.url = endpoint(settings, "/json/version"), .timeout = up_timeout});
    return answer && answer->status == 200;
}

std::optional<std::string> cdp_page_ws(const CdpSettings& settings) {
    if (!trusted_listener(settings.port)) return std::nullopt;
    auto answer = http::send({.url = endpoint(settings, "/json"), .timeout = list_timeout});
    if (!answer) return std::nullopt;
    auto targets = json::parse(answer->body);
    if (!targets || !targets->is_array()) return std::nullopt;
    for (const auto& target : *targets) {
        if (!target.is_object()) continue;
        auto type = target.find("type");
        if (type == target.end() || *type != "page") continue;
        auto address = target.find("webSocketDebuggerUrl");
        if (address == target.end() || !address->is_string()) return std::nullopt;
        auto text = address->get<std::string>();
        if (!is_local_page(text, settings.port)) return std::nullopt;
        return text;
    }
    return std::nullopt;
}

bool ensure_codex_cdp(const CdpSettings& settings) {
    if (codex_cdp_up(settings)) return true;
    // Ends every Codex process, the user's own included: only a fresh start takes the debugging port.
    (void)codex_control::run_tool({"pkill", "-f", std::string(codex_control::codex_process_pattern)});
    pause(settings, settings.kill_pause);
    auto executable = codex_app_executable();
    if (!executable) return false;
    (void)process::spawn_detached({executable->string(), "--remote-debugging-port=" + std::to_string(settings.port)});
    for (unsigned i = 0; i < settings.polls; ++i) {
        pause(settings, settings.poll_pause);
        if (codex_cdp_up(settings)) return true;
    }
    return false;
}

namespace {

bool send_command(websocket::Connection& page, std::uint64_t id, std::string_view method, const json::Record& params) {
    json::Record command;
    command["id"] = id;
    command["method"] = method;
    command["params"] = params;
    return page.send_text(json::dump(command)).has_value();
}

std::optional<json::Map> await_reply(websocket::Connection& page, std::uint64_t id,
                                     std::chrono::milliseconds reply_limit) {
    auto deadline = Clock::now() + reply_limit;
    for (int i = 0; i < max_messages_per_reply; ++i) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= 0ms) return std::nullopt;
        auto frame = page.read(left);
        if (!frame || frame->kind != websocket::FrameKind::text) return std::nullopt;
        auto message = json::parse(frame->payload);
        if (!message || !is_reply_to(*message, id)) continue;
        auto result = message->find("result");
        return result == message->end() ? json::Map(nullptr) : *result;
    }
    return std::nullopt;
}

enum class Sent { yes, no, refused };

// Sends through the guard when there is one.
Sent guarded_send(websocket::Connection& page, std::uint64_t id, std::string_view method, const json::Record& params,
                  const TypingGuard& guard) {
    if (!guard) return send_command(page, id, method, params) ? Sent::yes : Sent::no;
    bool sent = false;
    if (!guard([&] { sent = send_command(page, id, method, params); })) return Sent::refused;
    return sent ? Sent::yes : Sent::no;
}

}  // namespace

std::optional<json::Map> cdp_cmd(websocket::Connection& page, std::uint64_t id, std::string_view method,
                                 const json::Record& params, std::chrono::milliseconds reply_limit) {
    if (!send_command(page, id, method, params)) return std::nullopt;
    return await_reply(page, id, reply_limit);
}

Result<void> cdp_send_text(std::string_view text, const CdpSettings& settings, const TypingGuard& guard) {
    auto address = cdp_page_ws(settings);
    if (!address) return fail(std::string(cdp_unreachable_error));
    auto page = open_page(*address);
    if (!page) return fail(std::string(cdp_connect_error_prefix) + page.error());

    // Only the composer's focus runs as script; the user's text travels as the insert's parameter.
    (void)cdp_cmd(*page, 1, "Runtime.evaluate", {{"expression", focus_script}}, settings.reply_limit);
    pause(settings, settings.focus_pause);
    // On failure the page socket is dropped without a closing handshake.
    auto inserted = guarded_send(*page, 2, "Input.insertText", {{"text", text}}, guard);
    if (inserted == Sent::refused) return fail(std::string(typing_stopped_error));
    if (inserted == Sent::no || !await_reply(*page, 2, settings.reply_limit)) return fail(std::string(insert_text_error));
    pause(settings, settings.insert_pause);
    for (auto [id, type] : {std::pair<std::uint64_t, const char*>{3, "keyDown"}, {4, "keyUp"}}) {
        auto sent = guarded_send(*page, id, "Input.dispatchKeyEvent",
                                 {{"type", type},
                                  {"key", "Enter"},
                                  {"code", "Enter"},
                                  {"windowsVirtualKeyCode", 13},
                                  {"nativeVirtualKeyCode", 13}},
                                 guard);
        if (sent == Sent::refused) return fail(std::string(typing_stopped_error));
        if (sent == Sent::yes) (void)await_reply(*page, id, settings.reply_limit);
    }
    page->close();
    return {};
}

std::vector<std::string> cdp_read_thread(const CdpSettings& settings) {
    auto address = cdp_page_ws(settings);
    if (!address) return {};
    auto page = open_page(*address);
    if (!page) return {};
    auto reply = cdp_cmd(*page, 1, "Runtime.evaluate", {{"expression", read_script}, {"returnByValue", true}},
                         settings.reply_limit);
    page->close();
    if (!reply || !reply->is_object()) return {};
    auto result = reply->find("result");
    if (result == reply->end() || !result->is_object()) return {};
    auto value = result->find("value");
    if (value == result->end() || !value->is_string()) return {};
    auto texts = json::parse(value->get<std::string>());
    if (!texts || !texts->is_array()) return {};
    std::vector<std::string> out;
    for (const auto& text : *texts) {
        if (!text.is_string()) return {};
        out.push_back(text.get<std::string>());
    }
    return out;
}

}  // namespace quarn::bridge
