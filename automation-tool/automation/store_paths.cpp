#include "automation/store_paths.hpp"

#include <fmt/format.h>

#include <vector>

#include "platform/base/quote.hpp"
#include "platform/base/utf8.hpp"

namespace quarn::automation {

std::string clean_path(std::string_view path) {
    bool rooted = !path.empty() && path.front() == '/';
    std::vector<std::string_view> parts;
    for (std::size_t begin = 0; begin <= path.size();) {
        std::size_t slash = path.find('/', begin);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view part = path.substr(begin, slash - begin);
        begin = slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
                continue;
            }
            if (rooted) continue;
        }
        parts.push_back(part);
    }
    std::string out = rooted ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    return out.empty() ? "." : out;
}

std::string join_path(std::initializer_list<std::string_view> parts) {
    std::string joined;
    for (std::string_view part : parts) {
        if (part.empty()) continue;
        if (!joined.empty()) joined += '/';
        joined += part;
    }
    return joined.empty() ? joined : clean_path(joined);
}

std::string database_path(std::string_view codexHome) {
    return join_path({codexHome, "sqlite", "codex-dev.db"});
}

std::string automations_dir(std::string_view codexHome) {
    return join_path({codexHome, "automations"});
}

Result<void> check_path_component(std::string_view id) {
    bool plain = !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
                 id.find('\0') == std::string_view::npos;
    if (!plain) return fail("invalid automation id " + quote(id) + ": must be one plain path component");
    return {};
}

Result<void> check_id(std::string_view id) {
    TRY(check_path_component(id));
    if (id.size() > max_id_bytes)
        return fail(fmt::format("invalid automation id {}: must be at most {} bytes", quote(id), max_id_bytes));
    // The folder would keep the raw bytes while the file's id shows replacement characters.
    if (!utf8::is_valid(id)) return fail("invalid automation id " + quote(id) + ": must be valid UTF-8");
    return {};
}

}  // namespace quarn::automation
