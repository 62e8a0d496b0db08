// asset_table.hpp — the built page compiled into the executable, served on the app's own scheme.
// Every file keeps its exact bytes; the content type comes from the file's extension.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace quarn::host_gtk {

struct Asset {
    const char* path = "";  // absolute, beginning "/"
    const char* content_type = "";
    const unsigned char* data = nullptr;
    std::size_t size = 0;

    std::string_view bytes() const { return {reinterpret_cast<const char*>(data), size}; }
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
// The bundle icons; "/32x32.png" is the default window icon.
host_gtk::AssetTable asset_table();
}  // namespace quarn::app_icons
