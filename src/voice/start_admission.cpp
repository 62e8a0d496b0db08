#include "voice/start_admission.hpp"

namespace quarn::voice {

Result<void> ensure_start_current(std::uint64_t epoch) {
    if (START_EPOCH.load() != epoch) return fail(std::string(start_cancelled));
    return {};
}

}  // namespace quarn::voice
