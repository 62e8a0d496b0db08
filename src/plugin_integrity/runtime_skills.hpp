// runtime_skills.hpp — which skills a real Codex app-server loads, asked over JSON-RPC on its stdio.
// A short-lived `codex app-server --stdio` child is started per call, asked "initialize" and then
// "skills/list", and killed again on every way out; a reader thread turns its output lines into events.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/unique_fd.hpp"
#include "plugin_integrity/runtime_queue.hpp"

namespace quarn::plugin_integrity {

struct RuntimeSkill {
    std::string name{};
    std::string path{};  // the skill file's location as the app-server reports it
    bool enabled = false;
    bool operator==(const RuntimeSkill&) const = default;
};

// A successful answer to "initialize" (request 1).
struct RuntimeInitialized {};
// The answer to "skills/list" (request 2): the skills sorted by path, or the answer's error text.
struct RuntimeSkills {
    Result<std::vector<RuntimeSkill>> skills;
};
using RuntimeEvent = std::variant<RuntimeInitialized, RuntimeSkills>;
// What the reader passes on: an event, or an error text (a failed initialize, the output's end).
using RuntimeItem = Result<RuntimeEvent>;

inline constexpr std::string_view app_server_exited = "Codex app-server 在 skills/list 前退出";

// None for a line that is not JSON or whose "id" is not the integer 1 or 2 (notifications, other
// answers). Id 1: RuntimeInitialized, or "initialize 返回错误" when it has an "error" member (even
// null). Id 2: the skills under /result/data[*].skills (entries lacking a text name, a text path or a
// boolean enabled are skipped), "skills/list 返回错误: <error as JSON>", or
// "skills/list 响应缺少 result.data".
std::optional<RuntimeItem> parse_runtime_event(std::string_view line);

// Reads `output` line by line until its end or a read error, sending each parsed item; at the end sends
// app_server_exited. Stops at once, sending nothing more, when the receiver has gone. Closes `output`.
void read_app_server_output(UniqueFd output, QueueSender<RuntimeItem> sender);

struct RuntimeWaits {
    std::chrono::milliseconds initialize{8000};
    std::chrono::milliseconds skills{8000};
};

// Starts `<cli> app-server --stdio` with CODEX_HOME set to `codex_home` and asks for the skills of
// `cwd`. Standard input stays open until the awaited answer has come or its wait has passed (the
// app-server ends on end of input before it answers). Errors are the fixed texts of the
// "Codex app-server …" family, "initialize 返回错误" and the skills/list errors above. Blocks for at
// most the two waits plus the child's start; the child is killed and reaped before it returns.
[[nodiscard]] Result<std::vector<RuntimeSkill>> read_runtime_skills(const std::filesystem::path& cli,
                                                                    const std::filesystem::path& codex_home,
                                                                    const std::filesystem::path& cwd,
                                                                    RuntimeWaits waits = {});

}  // namespace quarn::plugin_integrity
