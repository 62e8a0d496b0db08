#include "codex_config/marketplace/marketplace_add.hpp"

#include <fmt/format.h>

#include "platform/base/unicode.hpp"
#include "platform/base/utf8.hpp"
#include "platform/process.hpp"

namespace quarn::codex_config {

Result<void> run_marketplace_add(const std::filesystem::path& cli, const std::filesystem::path& folder,
                                 std::chrono::milliseconds limit) {
    auto out = process::run({.argv = {cli.string(), "plugin", "marketplace", "add", folder.string()},
                             .stdin_data = std::string(),
                             .timeout = limit});
    if (!out) return fail("调用 codex 失败（确认已安装 Codex）: " + process::start_failure_cause(out.error()));
    if (out->success()) return {};
    std::string error(unicode::trim(utf8::repair(out->err)));
    if (out->timed_out) {
        std::string named = limit.count() % 1000 == 0 ? fmt::format("超时（{} 秒后已终止）", limit.count() / 1000)
                                                      : fmt::format("超时（{} ms 后已终止）", limit.count());
        error = error.empty() ? named : named + ": " + error;
    }
    return fail("codex marketplace add 失败: " + error);
}

}  // namespace quarn::codex_config
