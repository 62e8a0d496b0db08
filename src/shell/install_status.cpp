/*
 * Classifies a bundle path by text prefix, trying the system folder first and the home folder only
 * if that fails.
 */
#include "shell/install_status.hpp"

#include "platform/base/utf8.hpp"
#include "platform/paths.hpp"
#include "shell/app_roots.hpp"

namespace quarn::shell {

AppInstallStatus app_install_status(const std::optional<std::filesystem::path>& bundle) {
    // The defaults say "in applications, no prompt", so a program outside a bundle is not offered
    // a move.
    if (!bundle) return {};
    std::string text = utf8::repair(bundle->string());
    // The added slash keeps "/Applications2/X.app" from matching "/Applications".
    bool inside = text.starts_with(app_roots().applications.string() + "/");
    if (!inside) {
        if (auto folder = home()) inside = text.starts_with(utf8::repair((*folder / "Applications").string()));
    }
    return {.in_applications = inside, .app_path = text, .can_prompt = !inside};
}

json::Record to_json(const AppInstallStatus& status) {
    json::Record out;
    out["in_applications"] = status.in_applications;
    out["app_path"] = status.app_path;
    out["can_prompt"] = status.can_prompt;
    return out;
}

}  // namespace quarn::shell
