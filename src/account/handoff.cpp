#include "account/handoff.hpp"

#include "account/workspace_selection.hpp"
#include "platform/paths.hpp"

namespace quarn::account {

std::optional<std::filesystem::path> handoff_path() {
    auto folder = shell::quarn_folder();
    if (!folder) return std::nullopt;
    return *folder / "handoff";
}

bool handoff_active() {
    auto path = handoff_path();
    std::error_code ec;
    return path && std::filesystem::exists(*path, ec);
}

void do_clear_handoff() {
    // An empty or relative home would aim the removal at the working folder.
    if (auto path = handoff_path(); path && path->is_absolute()) {
        std::error_code ignored;
        std::filesystem::remove(*path, ignored);
    }
    LOCAL_CONFIG_INTENT_GENERATION.fetch_add(1);
}

void clear_handoff() {
    auto held = hold_workspace_selection();
    if (!held) return;
    do_clear_handoff();
}

}  // namespace quarn::account
