// install_status.hpp — whether the app runs from an Applications folder, for the page's offer to move it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/base/json.hpp"

namespace quarn::shell {

struct AppInstallStatus {
    bool in_applications = true;  // also when the program does not run from a bundle
    std::string app_path{};       // empty without a bundle
    bool can_prompt = false;      // always !in_applications
};

// For the running program's bundle (current_app_bundle). A plain text prefix decides: the system's
// Applications folder followed by "/", or the home's "Applications" with nothing required after it.
AppInstallStatus app_install_status(const std::optional<std::filesystem::path>& bundle);

// {"in_applications", "app_path", "can_prompt"}, in that order.
json::Record to_json(const AppInstallStatus& status);

}  // namespace quarn::shell
