// asset_table.hpp — the built page compiled into the executable, served on the app's own scheme.
// Page files are stored Brotli-compressed and decoded per request; the content type comes from the
// file's extension.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::host_gtk {

enum class AssetEncoding { identity, brotli };

struct Asset {
    const char* path = "";  // absolute, beginning "/"
    const char* content_type = "";
    // The bytes as stored: the content itself only for an identity entry.
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t decoded_size = 0;  // of the content; an identity entry's content is data/size
    AssetEncoding encoding = AssetEncoding::identity;

    std::size_t content_size() const { return encoding == AssetEncoding::brotli ? decoded_size : size; }
    // Writes the content into `out`, which must be exactly as long as the content; a stream that does
    // not decode, or decodes to any other size than decoded_size, is refused.
    Result<void> decode_into(std::span<unsigned char> out) const;
    Result<std::string> decoded() const;
};

// Sorted by path.
struct AssetTable {
    const Asset* entries = nullptr;
    std::size_t count = 0;

    std::span<const Asset> all() const { return {entries, count}; }
    const Asset* find(std::string_view path) const;  // path with its leading "/"
    // The asset for a request path: one leading "/" stripped, "" meaning index.html, then the path,
    // the path + ".html", the path + "/index.html", and index.html for anything else.
    const Asset* resolve(std::string_view request_path) const;
};

}  // namespace quarn::host_gtk

namespace quarn::page_assets {
// The app's page: frontend's build, generated at build time.
host_gtk::AssetTable asset_table();
}  // namespace quarn::page_assets

namespace quarn::app_icons {
// The bundle icons, stored as they are (GTK and the tray read the PNG bytes directly);
// window_icon_path is the default window icon.
inline constexpr const char* window_icon_path = "/32x32.png";
host_gtk::AssetTable asset_table();
}  // namespace quarn::app_icons
