/*
 * Builds new automation records and renders them as TOML text. New checks the required fields and
 * works out the first run; ToTOML writes the keys in a fixed order, with caller-supplied text
 * going through tomlBasicString. Nothing here touches the disk or the database.
 */
#include "automation/record.hpp"

#include <fmt/format.h>

#include "automation/rrule.hpp"
#include "platform/base/utf8.hpp"

namespace quarn::automation {

Result<Automation> New(std::string_view id, std::string_view name, std::string_view prompt, std::string_view rruleStr,
                       std::string_view model, std::string_view reasoningEffort, std::string_view targetType,
                       std::string_view projectID, std::vector<std::string> cwds, const ZonedTime& now) {
    // Only emptiness is tested here; the form of the id is checked by Create before it calls New.
    if (id.empty() || name.empty() || prompt.empty() || rruleStr.empty())
        return fail("id/name/prompt/rrule are required");
    auto next = NextRunAt(rruleStr, now);
    if (!next) return fail("compute next_run_at: " + next.error());
    // The reverse of the default in Create: a project id given without folders also serves as the
    // single working folder.
    if (cwds.empty() && !projectID.empty()) cwds.emplace_back(projectID);
    // One stamp serves both times, so a new record has equal creation and update times.
    std::int64_t stamp = now.instant.unix_ms();
    return Automation{
        .ID = std::string(id),
        .Name = std::string(name),
        .Prompt = std::string(prompt),
        .Status = "ACTIVE",
        .RRule = std::string(rruleStr),
        .Model = std::string(model),
        .ReasoningEffort = std::string(reasoningEffort),
        .TargetType = std::string(targetType),
        .ProjectID = std::string(projectID),
        .Cwds = std::move(cwds),
        .NextRunAtMs = *next,
        .CreatedAtMs = stamp,
        .UpdatedAtMs = stamp,
    };
}

// The opening and closing quotes are part of the result, so callers can put it straight after a
// key.
std::string tomlBasicString(std::string_view s) {
    std::string out = "\"";
    for (std::size_t pos = 0; pos < s.size();) {
        std::size_t at = pos;
        auto decoded = utf8::decode_one(s, pos);
        if (!decoded) {
            out += utf8::replacement_character;
            continue;
        }
        switch (char32_t cp = *decoded) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (cp < 0x20 || cp == 0x7F)
                    out += fmt::format("\\u{:04X}", static_cast<unsigned>(cp));
                else
                    out.append(s.substr(at, pos - at));
        }
    }
    out += '"';
    return out;
}

// An empty list gives "[]", and the items a and b give ["a", "b"].
std::string tomlStringArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += tomlBasicString(items[i]);
    }
    return out + "]";
}

std::string Automation::ToTOML() const {
    std::string out;
    // The value is appended as it stands, so texts have to arrive quoted and escaped; numbers go
    // in bare.
    auto line = [&out](std::string_view key, std::string_view value) {
        out.append(key).append(" = ").append(value).push_back('\n');
    };
    line("version", "1");
    line("id", tomlBasicString(ID));
    line("kind", "\"cron\"");
    line("name", tomlBasicString(Name));
    line("prompt", tomlBasicString(Prompt));
    line("status", tomlBasicString(Status));
    line("rrule", tomlBasicString(RRule));
    // Empty optional fields lose their whole line instead of being written as "".
    if (!Model.empty()) line("model", tomlBasicString(Model));
    if (!ReasoningEffort.empty()) line("reasoning_effort", tomlBasicString(ReasoningEffort));
    line("execution_environment", "\"local\"");
    // The project id has no line of its own: without a target type it is left out even when set.
    // With both, the value reads like { type = "project", project_id = "/w" }.
    if (!TargetType.empty()) {
        std::string target = "{ type = " + tomlBasicString(TargetType);
        if (!ProjectID.empty()) target += ", project_id = " + tomlBasicString(ProjectID);
        line("target", target + " }");
    }
    line("cwds", tomlStringArray(Cwds));
    // The creation and update times are the only ones written; NextRunAtMs does not appear in this
    // text.
    line("created_at", std::to_string(CreatedAtMs));
    line("updated_at", std::to_string(UpdatedAtMs));
    return out;
}

}  // namespace quarn::automation
