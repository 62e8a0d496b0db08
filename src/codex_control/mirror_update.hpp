// mirror_update.hpp — the software settings view's check of the installed Codex version against the
// admin server's Codex manifest, with the link it offers for the download.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"

namespace quarn::codex_control {

struct CodexMirrorUpdate {
    std::optional<std::string> installed{};
    std::optional<std::string> latest{};
    bool update_available = false;
    std::optional<std::string> download_url{};
    std::optional<std::string> official_url{};
    bool mirror_available = false;

    json::Record to_json() const;  // the fields in order, then "platform"
};

// Blocks for up to 15 s. A mirror is offered on the download list's terms (https, the archive folder),
// else the official URL, which is passed on untested.
[[nodiscard]] Result<CodexMirrorUpdate> codex_mirror_update_check(std::string_view admin_url);

}  // namespace quarn::codex_control
