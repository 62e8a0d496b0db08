// app_roots.hpp — where the system keeps its applications: the Codex and Vettrin bundles, and the app's own.
// Production reads the fixed folder "/Applications"; tests point the roots at a temp folder holding
// fake bundles. Readers take a copy, so a change never tears a reader in flight.
#pragma once

#include <filesystem>

namespace quarn::shell {

struct AppRoots {
    std::filesystem::path applications{"/Applications"};
};

// The current roots; thread-safe.
AppRoots app_roots();

// Replaces the roots (tests); thread-safe, but meant to be set before any work reads them.
void set_app_roots(AppRoots roots);

}  // namespace quarn::shell
