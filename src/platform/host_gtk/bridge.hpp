// bridge.hpp — the page's side of the native bridge and the native check of every message.
// The bridge script holds the window's key in its closure; a message counts as the app's own only when
// it carries that key and the webview shows a page of the app's scheme.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarn::host_gtk {

inline constexpr std::string_view message_handler_name = "quarn";
// The page marks its drag region with this attribute (the page's copy is in bridge-types.ts).
inline constexpr std::string_view drag_region_attribute = "data-quarn-drag-region";

// 32 random bytes as 64 lower-case hex digits.
std::string new_window_key();

// window.__QUARN_IPC__ (invoke, listen, __emit) and the drag region's double click, active only on
// pages of `scheme`, and not in a document whose path resolves to one of `other_documents` (asset
// paths: the path itself, or it without ".html" or "/index.html").
std::string bridge_script(std::string_view key, std::string_view scheme,
                          std::span<const std::string> other_documents = {});

// The key compared in constant time, and the webview's current URI on `scheme`.
bool message_is_from_app(std::string_view expected_key, std::string_view given_key,
                         std::optional<std::string_view> webview_uri, std::string_view scheme);

// The script that hands one event to the page's listeners; `payload_json` must be a JSON text.
std::string emit_script(std::string_view event, std::string_view payload_json);

}  // namespace quarn::host_gtk
