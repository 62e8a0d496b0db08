#include "bridge/relay.hpp"

#include <thread>

#include "account/device_identity.hpp"
#include "account/keychain.hpp"
#include "build_settings.hpp"
#include "commands/relay_state.hpp"
#include "platform/base/env.hpp"
#include "platform/base/json.hpp"
#include "platform/http.hpp"
#include "platform/log.hpp"
#include "platform/thread.hpp"
#include "platform/websocket.hpp"
#include "text/redaction.hpp"

namespace quarn::bridge {
namespace {

using namespace std::chrono_literals;

constexpr unsigned retry_steps = 10;
constexpr unsigned max_redirects = 3;
// A silent service is read again after this long; a stop does not wait for it, it ends the socket.
constexpr std::chrono::milliseconds read_slice = 60s;

std::string percent_encode(std::string_view text) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 && byte < 0x80)
            out += c;
        else if (c == '-' || c == '.' || c == '_' || c == '~')
            out += c;
        else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0f];
        }
    }
    return out;
}

std::string host_of(std::string_view origin) {
    auto start = origin.find("://");
    std::string_view rest = start == std::string_view::npos ? origin : origin.substr(start + 3);
    return std::string(rest.substr(0, rest.find_first_of("/?#")));
}

std::string text_member(const json::Map& message, const char* name) {
    auto found = message.find(name);
    return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string result_message(std::string_view id, const Result<void>& typed) {
    json::Record answer;
    answer["error"] = typed ? std::string() : typed.error();
    answer["id"] = std::string(id);
    answer["ok"] = typed.has_value();
    answer["type"] = "result";
    return json::dump(answer);
}

// One text frame from the service: a command is typed and answered, anything else is ignored. Each
// step of the typing checks that this loop is still the live one, so a stop ends a command under way.
void handle_text(websocket::Connection& connection, const std::string& payload, std::uint64_t generation,
                 const RelaySettings& settings) {
    json::Map message = json::Map::parse(payload, nullptr, false);
    if (!message.is_object() || text_member(message, "type") != "cmd") return;
    auto text = text_member(message, "text");
    Result<void> typed = text.size() > relay_max_text_bytes
                             ? Result<void>(fail(std::string(relay_text_too_long_error)))
                             : cdp_send_text(text, settings.cdp, [generation](const std::function<void()>& step) {
                                   return relay_run_if_current(generation, step);
                               });
    if (!relay_current(generation)) return;  // stopped meanwhile: the connection is gone
    (void)connection.send_text(result_message(text_member(message, "id"), typed));
}

void serve(websocket::Connection& connection, std::uint64_t generation, const RelaySettings& settings) {
    while (relay_current(generation)) {
        auto frame = connection.read(read_slice);
        if (!frame) {
            if (connection.is_open()) continue;  // only the slice passed
            return;
        }
        if (!relay_current(generation)) return;
        // Pings were answered by the client itself; pongs and binary frames mean nothing here.
        if (frame->kind == websocket::FrameKind::text) handle_text(connection, frame->payload, generation, settings);
    }
}

void pause(const RelaySettings& settings, std::chrono::milliseconds duration) {
    if (settings.sleep)
        settings.sleep(duration);
    else
        std::this_thread::sleep_for(duration);
}

void relay_loop(const std::string& url, std::uint64_t generation, const RelaySettings& settings) {
    // A stop while connecting ends the attempt before its upgrade (which carries the token) goes out.
    websocket::OpenOptions options{.max_redirects = max_redirects,
                                   .ca_file = settings.ca_file,
                                   .cancelled = [generation] { return !relay_current(generation); }};
    while (relay_current(generation)) {
        auto connection = websocket::Connection::open(url, options);
        if (!connection) {
            log::tagged("relay connect failed: " + history::sanitize_diagnostic_text(connection.error()));
        } else if (relay_attach(generation, connection->breaker())) {
            log::tagged("relay connected");
            serve(*connection, generation, settings);
            relay_detach(generation);
            connection->close();
        }
        for (unsigned step = 0; step < retry_steps && relay_current(generation); ++step)
            pause(settings, settings.retry_step);
    }
}

}  // namespace

std::string relay_base() {
    if (auto base = env::text(relay_base_variable)) return *base;
    return "wss://" + host_of(build_settings::admin_origin) + "/_relay";
}

Result<void> check_relay_base(std::string_view base) {
    auto url = websocket::parse_url(relay_url(base, "", "", "", ""));
    if (!url) return fail("relay address refused: " + url.error());
    if (!url->tls && !http::is_loopback_host(url->host))
        return fail("relay address refused: the access token goes only over wss://, or over ws:// to loopback");
    return {};
}

std::string relay_url(std::string_view base, std::string_view token, std::string_view device_id,
                      std::string_view device_name, std::string_view platform) {
    while (base.ends_with('/')) base.remove_suffix(1);
    return std::string(base) + "/ws?token=" + percent_encode(token) + "&device_id=" + percent_encode(device_id) +
           "&device_name=" + percent_encode(device_name) + "&platform=" + percent_encode(platform);
}

void relay_start(std::string base, std::string token, std::string device_id, std::string device_name,
                 std::string platform, RelaySettings settings) {
    if (RELAY_RUNNING.exchange(true)) return;
    const std::uint64_t generation = relay_begin();
    std::string url = relay_url(base, token, device_id, device_name, platform);
    relay_loop_entered();
    auto started = start_thread("relay", [url = std::move(url), generation, settings = std::move(settings)] {
        relay_loop(url, generation, settings);
        relay_loop_left();
    });
    if (!started) {
        relay_loop_left();
        log::line("relay", started.error());
        RELAY_RUNNING.store(false);
    }
}

Result<void> relay_start_command(const RelaySettings& settings) {
    auto token = TRY(account::keychain_get(account::access_token_key));
    if (!token) return fail(std::string(relay_not_signed_in_error));
    const std::string base = relay_base();
    TRY(check_relay_base(base));
    (void)ensure_codex_cdp(settings.cdp);
    relay_start(base, std::move(*token), account::device_id_get_or_create(), account::host_name(),
                std::string(relay_platform), settings);
    return {};
}

}  // namespace quarn::bridge
