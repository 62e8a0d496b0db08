// app_bundle.hpp — the application bundle ("X.app" folder) the running program lives in.
#pragma once

#include <filesystem>
#include <optional>

namespace quarn::shell {

// The nearest of `executable` and its ancestors, the path itself first, whose extension is exactly
// "app" (case-sensitive); none when no ancestor has it.
std::optional<std::filesystem::path> app_bundle_of(const std::filesystem::path& executable);

// The bundle of the running program (current_executable); none outside a bundle or when the program's
// path is unknown.
std::optional<std::filesystem::path> current_app_bundle();

}  // namespace quarn::shell
