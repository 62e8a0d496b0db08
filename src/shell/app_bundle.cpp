/*
 * Finds the bundle by walking from the executable's path up through its parents, so
 * "/x/Foo.app/bin/foo" gives "/x/Foo.app".
 */
#include "shell/app_bundle.hpp"

#include "shell/autostart.hpp"

namespace quarn::shell {

std::optional<std::filesystem::path> app_bundle_of(const std::filesystem::path& executable) {
    for (std::filesystem::path at = executable; !at.empty();) {
        if (at.extension() == ".app") return at;
        auto parent = at.parent_path();
        // The root is its own parent, so without this check an absolute path would loop forever.
        if (parent == at) break;
        at = std::move(parent);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> current_app_bundle() {
    auto executable = current_executable();
    if (!executable) return std::nullopt;
    return app_bundle_of(*executable);
}

}  // namespace quarn::shell
