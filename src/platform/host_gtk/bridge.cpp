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

std::string bridge_script(std::string_view key, std::string_view scheme, std::span<const std::string> other_documents) {
    std::string script = R"JS((function () {
  'use strict';  // a page function the bridge calls cannot climb to the bridge's own through .caller
  if (window.__QUARN_IPC__ || location.protocol !== @SCHEME@ + ':') return;
  // Another app document opened in the main frame is not the page: no bridge there.
  var others = @OTHERS@;
  var path = location.pathname;
  if (others.indexOf(path) >= 0 || others.indexOf(path + '.html') >= 0 || others.indexOf(path + '/index.html') >= 0)
    return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers[@HANDLER@];
  if (!channel) return;
  // Everything a call uses is taken now, before any page script runs: page code that later replaces a
  // global or a prototype's method never takes part in a call, so it sees neither the key nor a message.
  var post = channel.postMessage.bind(channel);
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var to_text = String;
  var create = Object.create;
  var define = Object.defineProperty;
  var freeze = Object.freeze;
  var NativePromise = Promise;
  var later = setTimeout.bind(window);
  // Without a prototype: a descriptor's fields are read through its prototype chain.
  var own_constructor = create(null);
  own_constructor.value = NativePromise;
  var KEY = @KEY@;
  var listeners = create(null);  // event → id → handler; no prototype, so no inherited member takes part
  var next_id = 0;
  var emit_id = 0;

  function listen_local(event, handler) {
    var id = next_id++;
    var set = listeners[event];
    if (set === undefined) set = listeners[event] = create(null);
    set[id] = handler;
    return id;
  }
  function unlisten_local(event, id) {
    var set = listeners[event];
    if (set !== undefined) delete set[id];
  }

  // The key joins the text as a plain string: no function or object of the page is involved.
  function message(cmd, body) {
    var args = stringify(body);
    return '{"key":"' + KEY + '","cmd":' + stringify(cmd) + ',"args":' + (typeof args === 'string' ? args : '{}') + '}';
  }

  // The answer's promise carries its own constructor, so awaiting it asks nothing of Promise.prototype.
  function send(text) {
    var pending = post(text);
    define(pending, 'constructor', own_constructor);
    return pending;
  }

  async function invoke(cmd, args) {
    var text;
    try {
      cmd = to_text(cmd);
      var body = args === undefined || args === null ? {} : args;
      if (cmd === 'plugin:event|listen') {
        if (typeof body.handler !== 'function') throw 'handler must be a function';
        return listen_local(to_text(body.event), body.handler);
      }
      if (cmd === 'plugin:event|unlisten') {
        unlisten_local(to_text(body.event), body.eventId);
        return null;
      }
      text = message(cmd, body);
    } catch (e) {
      throw to_text(e && e.message ? e.message : e);
    }
    var answer = parse(await send(text));
    if (answer.ok) return answer.value;
    throw answer.value;
  }

  async function listen(event, handler) {
    event = to_text(event);
    var id = listen_local(event, handler);
    return function () {
      unlisten_local(event, id);
    };
  }

  function emit(event, payload_text) {
    var set = listeners[event];
    if (set === undefined) return;
    var payload;
    try {
      payload = parse(payload_text);
    } catch (e) {
      return;
    }
    var id = emit_id++;
    // Taken first: a handler that unlistens or listens does not change this delivery.
    var current = create(null);
    var count = 0;
    for (var handler_id in set) current[count++] = set[handler_id];
    for (var i = 0; i < count; i++) {
      try {
        current[i]({ event: event, id: id, payload: payload });
      } catch (e) {
        later(function () { throw e; });
      }
    }
  }

  async function quietly(pending) {
    try {
      await pending;
    } catch (e) {}
  }

  // The page's drag region: a double click on an element that carries the marker toggles maximise.
  // The window moves by its own title bar, so a press there starts no drag.
  window.addEventListener('dblclick', function (e) {
    var target = e.target;
    if (e.button !== 0 || !target || typeof target.hasAttribute !== 'function') return;
    if (target.hasAttribute(@DRAG_REGION@)) quietly(send(message('plugin:window|internal_toggle_maximize', {})));
  }, true);

  define(window, '__QUARN_IPC__', {
    value: freeze({ invoke: invoke, listen: listen, __emit: emit }),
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
    put("@OTHERS@", json::dump(json::Map(std::vector<std::string>(other_documents.begin(), other_documents.end()))));
    return script;
}

}  // namespace quarn::host_gtk
