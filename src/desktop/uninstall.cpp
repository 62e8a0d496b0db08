#include "desktop/uninstall.hpp"

#include <array>
#include <chrono>
#include <system_error>

#include "account/keychain.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"

namespace quarn::shell {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 4> app_folders = {
    "Library/Application Support/quarn",
    "Library/Caches/ai.quarn.app",
    "Library/Logs/quarn",
    ".quarn-shim",
};

constexpr std::array<std::string_view, 4> keychain_items = {
    account::access_token_key,
    account::refresh_token_key,
    account::user_id_key,
    account::chatgpt_login_mode_key,
};

// Finder answers at once; a hung `open` must not hold the main thread.
constexpr std::chrono::seconds reveal_time_limit{15};

void remove_app_folders() {
    auto folder = home();
    // A relative home would resolve against the working folder.
    if (!folder || folder->empty() || !folder->is_absolute()) return;
    for (auto relative : app_folders) {
        std::error_code ec;
        fs::remove_all(*folder / relative, ec);
    }
}

}  // namespace

std::string uninstall_quarn(const CodexCleanup& cleanup, const std::optional<fs::path>& bundle) {
    if (cleanup) (void)cleanup();
    remove_app_folders();
    for (auto key : keychain_items) (void)account::keychain_delete(key);
    if (bundle) (void)process::run({.argv = {"open", "-R", bundle->string()}, .timeout = reveal_time_limit});
    return std::string(uninstall_done_text);
}

}  // namespace quarn::shell
