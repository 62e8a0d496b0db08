#include "platform/paths.hpp"

#include "platform/base/env.hpp"
#include "platform/base/unicode.hpp"

namespace quarn::shell {

std::optional<std::filesystem::path> home() {
    if (auto value = env::text("HOME")) return std::filesystem::path(*value);
    if (auto value = env::text("USERPROFILE")) return std::filesystem::path(*value);
    return std::nullopt;
}

std::optional<std::filesystem::path> quarn_folder() {
    auto h = home();
    if (!h) return std::nullopt;
    return *h / ".quarn";
}

std::optional<std::filesystem::path> codex_home() {
    if (auto value = env::text("CODEX_HOME"); value && !unicode::trim(*value).empty())
        return std::filesystem::path(*value);
    if (auto folder = home()) return *folder / ".codex";
    return std::nullopt;
}

}  // namespace quarn::shell
