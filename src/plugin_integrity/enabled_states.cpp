/*
 * Parses the config text as TOML and collects the boolean switch of each entry in its `plugins`
 * table.
 */
#include "plugin_integrity/enabled_states.hpp"

#include "platform/toml_read.hpp"

namespace quarn::plugin_integrity {

std::map<std::string, bool> plugin_enabled_states(std::string_view config_text) {
    std::map<std::string, bool> states;
    auto document = codex_config::parse_toml(config_text);
    if (!document) return states;
    const toml::table* plugins = (*document)["plugins"].as_table();
    if (!plugins) return states;
    for (const auto& [id, entry] : *plugins) {
        const toml::table* table = entry.as_table();
        if (!table) continue;
        // value_exact converts nothing, so `enabled = 1` leaves the id out of the map instead of
        // reading as true.
        if (auto enabled = (*table)["enabled"].value_exact<bool>()) states.emplace(std::string(id.str()), *enabled);
    }
    return states;
}

}  // namespace quarn::plugin_integrity
