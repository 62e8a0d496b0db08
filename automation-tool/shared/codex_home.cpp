#include "shared/codex_home.hpp"

#include <cstdlib>

#include "automation/store_paths.hpp"

namespace quarn::automation {

std::string codexHome() {
    // getenv, not env::text: the value is used byte for byte, whatever it holds.
    const char* configured = std::getenv("CODEX_HOME");
    if (configured != nullptr && *configured != '\0') return configured;
    const char* home = std::getenv("HOME");
    return join_path({home != nullptr ? home : "", ".codex"});
}

ZonedTime local_now() {
    return ZonedTime{.instant = Instant::now(), .zone = TimeZone::local()};
}

}  // namespace quarn::automation
