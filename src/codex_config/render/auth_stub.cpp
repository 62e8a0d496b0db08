#include "codex_config/render/auth_stub.hpp"

#include <system_error>

#include "build_settings.hpp"
#include "codex_config/managed_blocks.hpp"
#include "codex_config/render/config_file.hpp"
#include "codex_config/text_file.hpp"
#include "platform/base/json.hpp"

namespace quarn::codex_config {

std::string auth_stub_text() {
    json::Map stub = json::Map::object();
    stub["OPENAI_API_KEY"] = std::string(build_settings::managed_key_placeholder);
    stub["last_refresh"] = nullptr;
    stub["tokens"] = nullptr;
    return json::dump_pretty(stub);
}

Result<void> write_auth_stub() {
    auto path = auth_json_path();
    if (!path) return fail("无法解析 HOME");
    std::error_code error;
    std::filesystem::create_directories(path->parent_path(), error);
    if (error) return fail(io_error_text(error));
    return replace_via_sibling(*path, auth_stub_text());
}

bool is_auth_stub(std::string_view auth_json_text) {
    auto parsed = json::parse(auth_json_text);
    if (!parsed || !parsed->is_object()) return false;
    auto key = parsed->find("OPENAI_API_KEY");
    auto tokens = parsed->find("tokens");
    return key != parsed->end() && key->is_string() && tokens != parsed->end() && tokens->is_null();
}

}  // namespace quarn::codex_config
