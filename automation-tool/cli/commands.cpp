#include "cli/commands.hpp"

#include <unistd.h>

#include <optional>
#include <string_view>

#include "automation/record.hpp"
#include "cli/flag_set.hpp"
#include "mcp/server.hpp"
#include "platform/base/fd_io.hpp"
#include "platform/base/quote.hpp"
#include "shared/operations.hpp"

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

// The flags of create and update, bound straight to `in`. None when they were read; otherwise the
// status to end with, as parse_flags gives it.
std::optional<int> read_input(std::string command, const std::vector<std::string>& args, Input& in) {
    FlagSet flags(std::move(command));
    flags.text("id", &in.ID, "automation id (update)");
    flags.text("name", &in.Name, "task name");
    flags.text("prompt", &in.Prompt, "instruction the agent runs at trigger time");
    flags.text("rrule", &in.RRule, "iCalendar RRULE, e.g. FREQ=DAILY;BYHOUR=9;BYMINUTE=0 (local time)");
    flags.text("model", &in.Model, "model slug (optional)");
    flags.text("reasoning-effort", &in.ReasoningEffort, "low|medium|high (optional)");
    flags.text("project-id", &in.ProjectID,
               "target project path (create: required for project automations, falls back to first --cwd)");
    flags.text("target-type", &in.TargetType, "target type, default project");
    flags.list("cwd", &in.Cwds, "working dir (repeatable)");
    return parse_flags(flags, args);
}

// A result on standard output ending with one line feed (a listing already ends with its own), a
// failure as its line on standard error.
int finish(const OperationResult& result) {
    if (result.failed) return die(result.text);
    print(result.text.ends_with('\n') ? result.text : result.text + "\n");
    return 0;
}

int cmdCreate(const std::vector<std::string>& args) {
    Input in;
    if (auto status = read_input("create", args, in)) return *status;
    if (in.Name.empty() || in.Prompt.empty() || in.RRule.empty())
        return die("create: --name, --prompt and --rrule are required");
    return finish(run_create(std::move(in)));
}

int cmdUpdate(const std::vector<std::string>& args) {
    Input in;
    if (auto status = read_input("update", args, in)) return *status;
    if (in.ID.empty()) return die("update: --id is required");
    return finish(run_update(std::move(in)));
}

int cmdDelete(const std::vector<std::string>& args) {
    FlagSet flags("delete");
    std::string id;
    flags.text("id", &id, "automation id");
    if (auto status = parse_flags(flags, args)) return *status;
    if (id.empty()) return die("delete: --id is required");
    return finish(run_delete(id));
}

int cmdList(const std::vector<std::string>& args) {
    FlagSet flags("list");
    if (auto status = parse_flags(flags, args)) return *status;
    return finish(run_list());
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
