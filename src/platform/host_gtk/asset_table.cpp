#include "platform/host_gtk/asset_table.hpp"

#include <algorithm>
#include <string>

namespace quarn::host_gtk {

const Asset* AssetTable::find(std::string_view path) const {
    auto all_entries = all();
    auto found = std::lower_bound(all_entries.begin(), all_entries.end(), path,
                                  [](const Asset& a, std::string_view p) { return std::string_view(a.path) < p; });
    if (found == all_entries.end() || std::string_view(found->path) != path) return nullptr;
    return &*found;
}

const Asset* AssetTable::resolve(std::string_view request_path) const {
    if (request_path.starts_with('/')) request_path.remove_prefix(1);
    if (request_path.empty()) return find("/index.html");
    std::string path = "/" + std::string(request_path);
    if (const Asset* a = find(path)) return a;
    if (const Asset* a = find(path + ".html")) return a;
    if (const Asset* a = find(path + "/index.html")) return a;
    return find("/index.html");
}

}  // namespace quarn::host_gtk
