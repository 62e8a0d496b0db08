#include "platform/host_gtk/bridge.hpp"

#include <sodium.h>

#include <array>
#include <cstdio>

#include "platform/base/json.hpp"

namespace quarn::host_gtk {

std::string new_window_key() {
    if (sodium_init() < 0) std::abort();  // without randomness no window could be trusted
    std::array<unsigned char, 32> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    std::array<char, 65> hex{};
    sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
    return std::string(hex.data(), 64);
}

bool message_is_from_app(std::string_view expected_key, std::string_view given_key,
                         std::optional<std::string_view> webview_uri, std::string_view scheme) {
    if (!webview_uri) return false;
    std::string prefix = std::string(scheme) + "://";
    if (!webview_uri->starts_with(prefix)) return false;
    if (expected_key.empty() || given_key.size() != expected_key.size()) return false;
    return sodium_memcmp(expected_key.data(), given_key.data(), expected_key.size()) == 0;
}

// The payload travels as a string that the bridge parses: evaluated as an object literal, a
// "__proto__" member would become the object's prototype instead of data.
std::string emit_script(std::string_view event, std::string_view payload_json) {
    return "window.__QUARN_IPC__&&window.__QUARN_IPC__.__emit(" + json::string_text(event) + "," +
           json::string_text(payload_json) + ");";
}

std::string bridge_script(std::string_view key, std::string_view scheme) {
    std::string script = R"JS((function () {
  if (window.__QUARN_IPC__ || location.protocol !== @SCHEME@ + ':') return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers[@HANDLER@];
  if (!channel) return;
  // Taken now, so page code that later replaces these cannot see the key or the answers.
  var post = channel.postMessage.bind(channel);
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var KEY = @KEY@;
  var listeners = new Map();
  var next_id = 0;

  function listen_local(event, handler) {
    var id = next_id++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    return id;
  }
  function unlisten_local(event, id) {
    var set = listeners.get(event);
    if (set) set.delete(id);
  }

  function invoke(cmd, args) {
    cmd = String(cmd);
    var body = args === undefined || args === null ? {} : args;
    if (cmd === 'plugin:event|listen') {
      if (typeof body.handler !== 'function') return Promise.reject('handler must be a function');
      return Promise.resolve(listen_local(String(body.event), body.handler));
    }
    if (cmd === 'plugin:event|unlisten') {
      unlisten_local(String(body.event), body.eventId);
      return Promise.resolve(null);
    }
    var text;
    try {
      // No prototype: an inherited toJSON would otherwise be called with the envelope, key and all.
      var envelope = Object.create(null);
      envelope.key = KEY;
      envelope.cmd = cmd;
      envelope.args = body;
      text = stringify(envelope);
    } catch (e) {
      return Promise.reject(String(e && e.message ? e.message : e));
    }
    return post(text).then(function (reply) {
      var answer = parse(reply);
      if (answer.ok) return answer.value;
      throw answer.value;
    });
  }

  function listen(event, handler) {
    var id = listen_local(String(event), handler);
    return Promise.resolve(function () {
      unlisten_local(String(event), id);
    });
  }

  var emit_id = 0;
  function emit(event, payload_text) {
    var set = listeners.get(event);
    if (!set) return;
    var payload;
    try {
      payload = parse(payload_text);
    } catch (e) {
      return;
    }
    var id = emit_id++;
    Array.from(set.values()).forEach(function (handler) {
      try {
        handler({ event: event, id: id, payload: payload });
      } catch (e) {
        setTimeout(function () { throw e; });
      }
    });
  }

  // The page's drag region: a double click on an element that carries the marker toggles maximise.
  // The window moves by its own title bar, so a press there starts no drag.
  window.addEventListener('dblclick', function (e) {
    var target = e.target;
    if (e.button !== 0 || !target || typeof target.hasAttribute !== 'function') return;
    if (target.hasAttribute(@DRAG_REGION@)) invoke('plugin:window|internal_toggle_maximize').catch(function () {});
  }, true);

  Object.defineProperty(window, '__QUARN_IPC__', {
    value: Object.freeze({ invoke: invoke, listen: listen, __emit: emit }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";
    auto put = [&](std::string_view marker, const std::string& value) {
        auto at = script.find(marker);
        script.replace(at, marker.size(), value);
    };
    put("@SCHEME@", json::string_text(scheme));
    put("@HANDLER@", json::string_text(message_handler_name));
    put("@KEY@", json::string_text(key));
    put("@DRAG_REGION@", json::string_text(drag_region_attribute));
    return script;
}

}  // namespace quarn::host_gtk
