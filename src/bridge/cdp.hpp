// cdp.hpp — driving the Codex app's own window through its DevTools endpoint on the loopback port.
// Brings Codex up with its debugging port, picks the page target, types a message into the composer
// and reads the visible conversation. Every call blocks its thread and keeps nothing between calls;
// each text operation opens its own page socket and closes it again, so two threads may drive the
// window at once (their effects meet only in the page).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"
#include "platform/websocket.hpp"

namespace quarn::bridge {

inline constexpr std::uint16_t cdp_port = 9223;

inline constexpr std::string_view cdp_unreachable_error = "Codex CDP 不可达（需以 --remote-debugging-port 启动）";
// Followed by the connection error's text.
inline constexpr std::string_view cdp_connect_error_prefix = "CDP 连接失败: ";
inline constexpr std::string_view insert_text_error = "insertText 失败";
// The caller no longer wanted the text typed (the relay was stopped).
inline constexpr std::string_view typing_stopped_error = "typing stopped";

// Runs one step of typing (sending the insert or a key event) only while the typing is still wanted,
// and answers whether it ran. A caller that can stop typing holds its own lock around the step, so
// once its stop has returned no step begins.
using TypingGuard = std::function<bool(const std::function<void()>& step)>;

// Tests shorten the pauses or record them through `sleep`.
struct CdpSettings {
    std::uint16_t port = cdp_port;
    // The longest wait for one command's reply: the protocol has none, but a silent page must not hold
    // the bridge's only request loop.
    std::chrono::milliseconds reply_limit{10'000};
    std::chrono::milliseconds kill_pause{800};  // after ending Codex, before starting it again
    std::chrono::milliseconds poll_pause{500};  // before each check of the endpoint
    unsigned polls = 20;
    std::chrono::milliseconds focus_pause{200};   // lets the page settle after the composer took focus
    std::chrono::milliseconds insert_pause{250};  // and after the text went in, before Enter
    // Empty: a real sleep.
    std::function<void(std::chrono::milliseconds)> sleep{};
};

// GET /json/version within 0.8 s answers exactly 200.
bool codex_cdp_up(const CdpSettings& settings = {});

// The page socket address from GET /json (within 1.5 s): the first target of type "page" decides.
// None unless its webSocketDebuggerUrl is a ws:// address on 127.0.0.1 or localhost at the asked port,
// so a stray listener on the port can never receive what the user types.
std::optional<std::string> cdp_page_ws(const CdpSettings& settings = {});

// True at once when the endpoint answers; otherwise ends every Codex process (`pkill -f`), starts the
// Codex (else ChatGPT) executable from the applications folder with the debugging port and checks the
// endpoint until it answers. False when neither executable exists (without checking again) or when
// the endpoint never answered.
bool ensure_codex_cdp(const CdpSettings& settings = {});

// Sends {"id","method","params"} and waits for the reply with that id among at most 50 messages and
// within `reply_limit`. None when no reply came: a send or read failure, a non-text frame (binary, ping,
// pong) before it, 50 other messages or the limit. A reply without `result` yields JSON null. The
// socket stays open.
std::optional<json::Map> cdp_cmd(websocket::Connection& page, std::uint64_t id, std::string_view method,
                                 const json::Record& params, std::chrono::milliseconds reply_limit);

// Focuses the composer, inserts `text` (also when empty) and presses Enter. Fails with one of the
// three error texts above; after the text went in, nothing else counts as a failure. With a `guard`,
// the insert and each key event go only through it; once it refuses, nothing more is sent and the
// call fails with typing_stopped_error.
[[nodiscard]] Result<void> cdp_send_text(std::string_view text, const CdpSettings& settings = {},
                                         const TypingGuard& guard = {});

// The texts of the last (at most 12) messages in the window, oldest first; empty on any failure.
std::vector<std::string> cdp_read_thread(const CdpSettings& settings = {});

}  // namespace quarn::bridge
