#include "codex_config/render/give_back.hpp"

#include <system_error>

#include "codex_config/config_text.hpp"
#include "codex_config/managed_blocks.hpp"
#include "codex_config/render/auth_stub.hpp"
#include "codex_config/render/config_file.hpp"
#include "voice/process_slot.hpp"
#include "voice/start_admission.hpp"
#include "voice/voice_block.hpp"

namespace quarn::codex_config {

Result<void> stop_voice_for_give_back() {
    voice::START_EPOCH.fetch_add(1);
    TRY(voice::stop_after_cancel());
    if (auto config = codex_config_path()) TRY(voice::remove_config(*config));
    return {};
}

std::string native_config_text(std::string_view text) {
    return std::string(trimmed_start(strip_managed(text)));
}

bool remove_auth_stub() {
    auto path = auth_json_path();
    if (!path) return false;
    auto text = read_existing_text(*path);
    if (!text || !is_auth_stub(*text)) return false;
    std::error_code ignored;
    std::filesystem::remove(*path, ignored);
    return true;
}

}  // namespace quarn::codex_config
