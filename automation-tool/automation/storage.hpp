// storage.hpp — writing an automation into Codex's store: the automations table of
// sqlite/codex-dev.db and automations/<id>/automation.toml. Each call opens and closes its own handle.
#pragma once

#include <string_view>

namespace quarn::automation {

// The statement texts exactly as sent.
extern const std::string_view automations_table_sql;
extern const std::string_view upsert_automation_sql;

}  // namespace quarn::automation
