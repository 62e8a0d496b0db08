#include "diagnostics/bundle.hpp"

#include <algorithm>

#include "account/device_identity.hpp"
#include "account/keychain.hpp"
#include "codex_config/text_file.hpp"
#include "codex_control/codex_status.hpp"
#include "diagnostics/bundle_sections.hpp"
#include "diagnostics/bundle_texts.hpp"
#include "diagnostics/gateway/selftest.hpp"
#include "diagnostics/system_tools.hpp"
#include "history/activity/activity_read.hpp"
#include "platform/paths.hpp"
#include "shell/app_globals.hpp"

namespace quarn::history {
namespace {

std::string stored_workspace() {
    auto value = account::keychain_get(account::active_workspace_key);
    if (value && *value) return **value;
    return std::string(bundle_text::server_default_workspace);
}

SystemFacts system_facts() {
    return {.os_version = macos_product_version(),
            .client_version = shell::client_version(),
            .codex_version = codex_control::compute_codex_status(codex_control::Refresh::cached).version,
            .device_id = account::device_id_get_or_create(),
            .workspace = stored_workspace()};
}

std::optional<std::string> codex_config_text() {
    auto home = shell::codex_home();
    if (!home) return std::nullopt;
    return codex_config::read_text_file(*home / "config.toml");
}

}  // namespace

std::string build_diagnostic_bundle(std::string_view admin_url, std::string_view lang, const NetworkProbes& probes,
                                    std::chrono::milliseconds limit) {
    using namespace bundle_text;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const bool english = lang == "en";
    std::string text = section_heading(system_title.in(english), true) + system_section(system_facts());
    text += section_heading(config_title.in(english), false) + config_section(codex_config_text(), english);
    text += section_heading(network_title.in(english), false) + network_section(probes, english);
    text += section_heading(errors_title.in(english), false) +
            recent_errors_section(read_stored_activity(stored_activity_window), english);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    auto selftest_time = std::clamp(left, std::chrono::milliseconds(0), selftest_limit);
    text += section_heading(selftest_title.in(english), false) +
            selftest_section(run_gateway_selftest(admin_url, lang, selftest_time));
    return text;
}

}  // namespace quarn::history
