/*
 * Guards one replaceable set of roots with a mutex; it is built on first use, inside the lock,
 * with its default folder.
 */
#include "shell/app_roots.hpp"

#include <mutex>

namespace quarn::shell {
namespace {

std::mutex roots_mutex;
AppRoots& current_roots() {
    static AppRoots roots;
    return roots;
}

}  // namespace

AppRoots app_roots() {
    std::lock_guard lock(roots_mutex);
    return current_roots();
}

void set_app_roots(AppRoots roots) {
    std::lock_guard lock(roots_mutex);
    current_roots() = std::move(roots);
}

}  // namespace quarn::shell
