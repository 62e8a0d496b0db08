// storage.hpp — writing an automation into Codex's store: the automations table of
// sqlite/codex-dev.db and automations/<id>/automation.toml. Each call opens and closes its own handle.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarn::automation {

// The statement texts exactly as sent.
extern const std::string_view automations_table_sql;
extern const std::string_view upsert_automation_sql;

std::optional<std::string_view> nullableStr(std::string_view s);
std::optional<std::int64_t> nullableInt(std::int64_t n);

}  // namespace quarn::automation
