// record.hpp — one scheduled automation in memory, the source of its table row and its TOML file,
// and the fields a caller supplies to create or change one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "automation/time_zone.hpp"
#include "platform/base/result.hpp"

namespace quarn::automation {

struct Automation {
    std::string ID{};
    std::string Name{};
    std::string Prompt{};
    std::string Status{};
    std::string RRule{};  // as the caller wrote it
    std::string Model{};
    std::string ReasoningEffort{};
    std::string TargetType{};
    std::string ProjectID{};
    std::vector<std::string> Cwds{};
    std::int64_t NextRunAtMs{};  // 0: none
    std::int64_t CreatedAtMs{};
    std::int64_t UpdatedAtMs{};

    // The whole automation.toml text. Pure.
    std::string ToTOML() const;
    // Writes <automationsDir>/<ID>/automation.toml and gives its path (storage.cpp).
    [[nodiscard]] Result<std::string> WriteTOMLFile(std::string_view automationsDir) const;
    // Upserts the row into the automations table of the database at dbPath (storage.cpp).
    [[nodiscard]] Result<void> WriteSQLite(const std::string& dbPath) const;
    // The row and the file under the Codex home: the row is committed only once the file is written.
    [[nodiscard]] Result<void> Persist(std::string_view codexHome) const;
};

// What a caller gives; an empty text or list means "not given".
struct Input {
    std::string ID{};
    std::string Name{};
    std::string Prompt{};
    std::string RRule{};
    std::string Model{};
    std::string ReasoningEffort{};
    std::string TargetType{};
    std::string ProjectID{};
    std::vector<std::string> Cwds{};
};

// A fresh ACTIVE record whose first next run follows `now` in now's zone. Touches nothing.
[[nodiscard]] Result<Automation> New(std::string_view id, std::string_view name, std::string_view prompt,
                                     std::string_view rruleStr, std::string_view model,
                                     std::string_view reasoningEffort, std::string_view targetType,
                                     std::string_view projectID, std::vector<std::string> cwds, const ZonedTime& now);

// TOML basic strings as Codex reads them: \t \n \r \" \\, \uXXXX (upper-case hex) for the other
// controls and U+007F, everything else as UTF-8; a byte that is not valid UTF-8 becomes U+FFFD.
std::string tomlBasicString(std::string_view s);
std::string tomlStringArray(const std::vector<std::string>& items);

}  // namespace quarn::automation
