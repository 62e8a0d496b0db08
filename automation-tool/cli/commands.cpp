#include "cli/commands.hpp"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

#include "automation/list.hpp"
#include "automation/ops.hpp"
#include "cli/flag_set.hpp"
#include "mcp/server.hpp"
#include "platform/base/fd_io.hpp"
#include "platform/base/quote.hpp"
#include "shared/codex_home.hpp"

namespace quarn::automation::cli {
namespace {

constexpr std::string_view help_text =
    "quarn-automation <create|update|delete|list|mcp> [flags]  —— 管理 Codex 定时任务（automation/Scheduled）；mcp = "
    "MCP stdio server 模式";
constexpr std::string_view usage_line = "usage: quarn-automation <create|update|delete|list> [flags]";

void print(std::string_view text) {
    (void)write_all(STDOUT_FILENO, text);
}

// One line on standard error; the caller returns status 1.
int die(std::string_view line) {
    (void)write_all(STDERR_FILENO, std::string(line) + "\n");
    return 1;
}

// None when the flags were read; otherwise the status to end with, after the texts are written.
std::optional<int> parse_flags(FlagSet& flags, const std::vector<std::string>& args) {
    FlagSet::Parse parsed = flags.parse(args);
    switch (parsed.outcome) {
        case FlagSet::Outcome::parsed:
            return std::nullopt;
        case FlagSet::Outcome::help:
            (void)write_all(STDERR_FILENO, flags.usage());
            return 0;
        case FlagSet::Outcome::malformed:
            (void)write_all(STDERR_FILENO, parsed.message + "\n" + flags.usage());
            return 2;
    }
    return 2;
}

void mutFlags(FlagSet& flags, Input& in, std::vector<std::string>& cwds) {
    flags.text("id", &in.ID, "automation id (update)");
    flags.text("name", &in.Name, "task name");
    flags.text("prompt", &in.Prompt, "instruction the agent runs at trigger time");
    flags.text("rrule", &in.RRule, "iCalendar RRULE, e.g. FREQ=DAILY;BYHOUR=9;BYMINUTE=0 (local time)");
    flags.text("model", &in.Model, "model slug (optional)");
    flags.text("reasoning-effort", &in.ReasoningEffort, "low|medium|high (optional)");
    flags.text("project-id", &in.ProjectID,
               "target project path (create: required for project automations, falls back to first --cwd)");
    flags.text("target-type", &in.TargetType, "target type, default project");
    flags.list("cwd", &cwds, "working dir (repeatable)");
}

int cmdCreate(const std::vector<std::string>& args) {
    FlagSet flags("create");
    Input in;
    std::vector<std::string> cwds;
    mutFlags(flags, in, cwds);
    if (auto status = parse_flags(flags, args)) return *status;
    in.Cwds = std::move(cwds);
    if (in.Name.empty() || in.Prompt.empty() || in.RRule.empty())
        return die("create: --name, --prompt and --rrule are required");

    std::string home = codexHome();
    ZonedTime now = local_now();
    auto created = Create(home, std::move(in), now);
    if (!created) return die("create failed: " + created.error());
    print(created_text(*created, now.zone) + "\n");
    return 0;
}

int cmdUpdate(const std::vector<std::string>& args) {
    FlagSet flags("update");
    Input in;
    std::vector<std::string> cwds;
    mutFlags(flags, in, cwds);
    if (auto status = parse_flags(flags, args)) return *status;
    in.Cwds = std::move(cwds);
    if (in.ID.empty()) return die("update: --id is required");

    std::string home = codexHome();
    ZonedTime now = local_now();
    std::string id = in.ID;
    auto updated = Update(home, id, std::move(in), now);
    if (!updated) return die("update failed: " + updated.error());
    print(updated_text(*updated) + "\n");
    return 0;
}

int cmdDelete(const std::vector<std::string>& args) {
    FlagSet flags("delete");
    std::string id;
    flags.text("id", &id, "automation id");
    if (auto status = parse_flags(flags, args)) return *status;
    if (id.empty()) return die("delete: --id is required");

    Deletion deletion = Delete(codexHome(), id);
    if (deletion.error) return die("delete failed: " + *deletion.error);
    print((deletion.deleted ? deleted_text(id) : not_found_text(id)) + "\n");
    return 0;
}

int cmdList(const std::vector<std::string>& args) {
    FlagSet flags("list");
    if (auto status = parse_flags(flags, args)) return *status;

    auto entries = List(codexHome());
    if (!entries) return die("list failed: " + entries.error());
    std::string text = list_text(*entries, TimeZone::local());
    print(entries->empty() ? text + "\n" : text);
    return 0;
}

}  // namespace

int run(const std::vector<std::string>& args) {
    if (args.empty()) return die(usage_line);
    const std::string& word = args.front();
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (word == "create") return cmdCreate(rest);
    if (word == "update") return cmdUpdate(rest);
    if (word == "delete") return cmdDelete(rest);
    if (word == "list") return cmdList(rest);
    if (word == "mcp") return mcp::runMCP();
    if (word == "help" || word == "-h" || word == "--help") {
        print(std::string(help_text) + "\n");
        return 0;
    }
    return die("unknown subcommand " + quote(word) + " (want create|update|delete|list|mcp)");
}

}  // namespace quarn::automation::cli
