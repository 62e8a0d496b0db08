#include "codex_config/render/config_render.hpp"

#include <algorithm>
#include <cctype>
#include <map>

#include "codex_config/automation_skill.hpp"
#include "codex_config/config_preferences.hpp"
#include "codex_config/config_text.hpp"
#include "codex_config/desktop_pass.hpp"
#include "codex_config/effort_choice.hpp"
#include "codex_config/managed_blocks.hpp"
#include "codex_config/mcp_servers.hpp"
#include "codex_config/toml_lines.hpp"
#include "codex_config/toml_str.hpp"
#include "codex_config/web_search_pass.hpp"
#include "platform/base/utf8.hpp"
#include "plugin_integrity/enabled_states.hpp"
#include "voice/voice_block.hpp"

namespace quarn::codex_config {
namespace {

// Names from Codex's plugin folder are written bare only when they are bare keys; anything else is
// quoted, so that no name on disk can close the header and add a table of its own.
std::string table_key(std::string_view name) {
    bool bare = !name.empty() && std::ranges::all_of(name, [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_';
    });
    return bare ? std::string(name) : toml_str(name);
}

constexpr std::string_view provider_header = "[model_providers.quarn]";
constexpr std::string_view curated_header = "[marketplaces.quarn-curated]";
constexpr std::string_view retry_lines[] = {
    "request_max_retries = 6",
    "stream_max_retries = 8",
    "stream_idle_timeout_ms = 300000",
};
constexpr std::string_view retry_keys[] = {"request_max_retries", "stream_max_retries", "stream_idle_timeout_ms"};

// Whether the text has a table header naming the same table as `header`, however it is quoted.
bool has_table(std::string_view text, std::string_view header) {
    auto wanted = toml_header_path(header);
    return std::ranges::any_of(classify_toml_lines(text), [&](const TomlLine& line) {
        return line.kind == TomlLineKind::table_header && wanted && line.path == *wanted;
    });
}

std::string path_text(const std::filesystem::path& path) {
    return utf8::repair(path.native());
}

void append_table(std::string& block, std::string_view header, std::initializer_list<std::string> keys) {
    block += "\n";
    block += header;
    block += "\n";
    for (const std::string& key : keys) block += key + "\n";
}

// Of sections whose table headers name the same table (however spelt), only the last one stays.
// Array-of-tables headers belong to the section they stand in.
std::string drop_duplicate_tables(std::string_view text) {
    std::vector<std::string_view> lines = split_lines(text);
    std::vector<TomlLine> kinds = classify_toml_lines(text);
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (kinds[i].kind == TomlLineKind::table_header) starts.push_back(i);
    std::map<TomlPath, std::size_t> last;
    for (std::size_t s = 0; s < starts.size(); ++s) last[kinds[starts[s]].path] = s;

    std::vector<std::string_view> kept(lines.begin(), lines.begin() + (starts.empty() ? lines.size() : starts[0]));
    for (std::size_t s = 0; s < starts.size(); ++s) {
        if (last[kinds[starts[s]].path] != s) continue;
        std::size_t end = s + 1 < starts.size() ? starts[s + 1] : lines.size();
        kept.insert(kept.end(), lines.begin() + starts[s], lines.begin() + end);
    }
    return join_lines(kept);
}

bool is_retry_key(const TomlLine& line) {
    return line.kind == TomlLineKind::assignment && line.path.size() == 1 &&
           std::ranges::find(retry_keys, line.path[0]) != std::end(retry_keys);
}

// The retry keys right under the provider header; the same keys at the top level or inside that
// table go, those of other tables stay.
std::string insert_retry_keys(std::string_view text) {
    std::vector<std::string_view> out;
    bool seen_header = false;
    bool in_provider = false;
    bool dropping = false;
    TomlLineReader reader;
    for (std::string_view line : split_lines(text)) {
        TomlLine toml = reader.next(line);
        if (toml.is_header()) {
            out.push_back(line);
            in_provider = trimmed(line) == provider_header;
            if (in_provider) out.insert(out.end(), std::begin(retry_lines), std::end(retry_lines));
            seen_header = true;
            dropping = false;
            continue;
        }
        if (toml.kind == TomlLineKind::continuation && dropping) continue;
        dropping = (!seen_header || in_provider) && is_retry_key(toml);
        if (dropping) continue;
        out.push_back(line);
    }
    return join_lines(out);
}

// The servers the policy denies leave with the user's text, so the file the writer renders is already
// the one the deny step keeps, and the next render gives the same bytes.
std::string without_denied_servers(std::string text, const std::vector<std::string>& denied) {
    for (const std::string& name : denied) {
        if (name.starts_with(reserved_mcp_prefix)) continue;
        if (auto kept = without_mcp_server(text, name)) text = std::move(*kept);
    }
    return text;
}

bool is_denied(const std::vector<std::string>& denied, std::string_view name) {
    return std::ranges::find(denied, name) != denied.end();
}

}  // namespace

std::string render_codex_config(const RenderInputs& in, const account::MeConfig& config,
                                const account::PolicyEnforce& policy) {
    std::string model = configured_model_preference(in.old_text, config.models).value_or(std::string(in.default_model));
    std::map<std::string, bool> previous_states = plugin_integrity::plugin_enabled_states(in.old_text);

    // The voice block goes back on top after the rename; left in the user's text, the blank line after
    // it would pile up, one more on every rewrite.
    std::string stripped = strip_managed(in.old_text);
    if (auto without_voice = voice::strip_voice_block(stripped)) stripped = std::move(*without_voice);
    stripped = without_denied_servers(std::move(stripped), policy.mcp_deny);
    std::string user = desktop_pass(stripped);
    bool standalone_web_search = false;
    if (in.web_search) {
        WebSearchPassResult pass = web_search_pass(user);
        user = std::move(pass.text);
        standalone_web_search = !pass.user_has_features_table;
    }
    EffortChoice effort = choose_reasoning_effort(user, in.old_text, model, config, policy);
    user = std::move(effort.text);

    std::string top;
    top += std::string(top_begin_marker) + "\n";
    top += "model = " + toml_str(model) + "\n";
    top += "model_provider = \"quarn\"\n";
    top += "model_catalog_json = " + toml_str(path_text(in.catalog_path)) + "\n";
    top += effort.effort_line;
    top += std::string(top_end_marker) + "\n";

    std::string provider;
    provider += std::string(provider_begin_marker) + "\n";
    provider += std::string(provider_header) + "\n";
    provider += "name = \"quarn\"\n";
    provider += "base_url = " + toml_str(config.base_url) + "\n";
    provider += "wire_api = \"responses\"\n";
    provider += "experimental_bearer_token = " + toml_str(config.token) + "\n";
    provider += "http_headers = { \"x-openai-actor-authorization\" = \"quarn\" }\n";

    if (in.local_marketplace) {
        const CuratedPlugins& market = *in.local_marketplace;
        std::string header = "[marketplaces." + table_key(market.name) + "]";
        if (!has_table(user, header))
            append_table(provider, header, {"source = " + toml_str(path_text(market.path)), "source_type = \"local\""});
        for (const std::string& plugin : market.plugins) {
            std::string id = plugin + "@" + market.name;
            std::string plugin_header = "[plugins." + toml_str(id) + "]";
            if (has_table(user, plugin_header)) continue;
            bool enabled = true;
            if (std::ranges::find(in.disabled_plugins, id) != in.disabled_plugins.end())
                enabled = false;
            else if (auto found = previous_states.find(id); found != previous_states.end())
                enabled = found->second;
            append_table(provider, plugin_header, {std::string("enabled = ") + (enabled ? "true" : "false")});
        }
    }
    if (in.curated_source) {
        user = strip_toml_table(user, curated_header);
        append_table(provider, curated_header,
                     {"source = " + toml_str(path_text(*in.curated_source)), "source_type = \"local\""});
    }
    if (in.automation_tool && !is_denied(policy.mcp_deny, automation_tool_name)) {
        std::string header = "[mcp_servers." + std::string(automation_tool_name) + "]";
        user = strip_toml_table(user, header);
        append_table(provider, header, {"command = " + toml_str(path_text(*in.automation_tool)), "args = [\"mcp\"]"});
    }
    for (const std::filesystem::path& project : in.trusted_projects) {
        std::string header = "[projects." + toml_str(path_text(project)) + "]";
        user = strip_toml_table(user, header);
        append_table(provider, header, {"trust_level = \"trusted\""});
    }
    provider += std::string(provider_end_marker) + "\n";

    std::string composed = top + "\n" + std::string(trimmed(user)) + "\n\n";
    if (standalone_web_search) composed += standalone_web_search_block();
    composed += provider;
    return insert_retry_keys(drop_duplicate_tables(composed));
}

}  // namespace quarn::codex_config
