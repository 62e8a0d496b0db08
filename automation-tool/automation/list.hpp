// list.hpp — reading and deleting automations in Codex's store.
// A missing database file is an empty store: nothing is created by reading or deleting.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/record.hpp"
#include "platform/base/result.hpp"

namespace quarn::automation {

struct Summary {
    std::string ID{};
    std::string Name{};
    std::string Status{};
    std::string RRule{};
    std::int64_t NextRunAtMs{};  // 0 when NULL
    std::int64_t LastRunAtMs{};  // 0 when NULL
};

// Rows with a next run first, by next run ascending, then those without one.
[[nodiscard]] Result<std::vector<Summary>> List(std::string_view codexHome);

// One listed row in the database's own buffers, valid only while `visit` runs.
struct SummaryView {
    std::string_view ID{};
    std::string_view Name{};
    std::string_view Status{};
    std::string_view RRule{};
    std::int64_t NextRunAtMs{};
    std::int64_t LastRunAtMs{};
};

// List without the copies: each row, in List's order, goes to `visit` as it is read. On an error the
// rows visited so far are to be dropped, as List drops them.
[[nodiscard]] Result<void> ScanSummaries(std::string_view codexHome,
                                         const std::function<void(const SummaryView&)>& visit);

// None, without an error, when the database file or the row is missing.
[[nodiscard]] Result<std::optional<Automation>> Get(std::string_view codexHome, std::string_view id);

// `deleted` says whether a row went; it can be true together with an error (the row went, the
// folder did not).
struct [[nodiscard]] Deletion {
    bool deleted{};
    std::optional<std::string> error{};
};

// Removes the row and the folder automations/<id>. The folder goes even when no row was found, but
// not when the database could not be checked.
Deletion Delete(std::string_view codexHome, std::string_view id);

}  // namespace quarn::automation
