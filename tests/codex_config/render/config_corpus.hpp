// config_corpus.hpp — config.toml files shaped like the ones people keep, for the round trips of the
// take-over and the give-back. Each loads in the pinned Codex CLI as it stands.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quarn::testkit {

struct CorpusFile {
    const char* name;
    std::optional<std::string> text;  // none: no config.toml at all
    bool codex_loads_it = true;       // false: it names a file that is not there, so Codex refuses it
};

inline const std::vector<CorpusFile>& config_corpus() {
    static const std::vector<CorpusFile> files = {
        {"missing file", std::nullopt},
        {"empty file", ""},
        {"one line", "model_provider = \"amazon-bedrock\"\n"},
        {"comment only, no final break", "# nothing here yet\n# at all"},
        {"vendor spacing",
         "model=\"openai/gpt-5.3-codex\"\nmodel_provider  = \"vercel\"\n\tapproval_policy\t=\t\"never\"\n\n"
         "[model_providers.vercel]\nname = \"Vercel\"\nbase_url = \"https://ai-gateway.example/v1\"\n"},
        {"quoted keys and a note",
         "\"model\" = \"gpt-6-astra\"  # note\n'model_provider' = \"openrouter\"\n"
         "\"model_reasoning_effort\" = \"low\"\n\n[model_providers.openrouter]\nname = \"OpenRouter\"\n"
         "base_url = \"https://openrouter.example/api/v1\"\n"},
        {"catalog of their own", "model_catalog_json = \"~/.codex/fugu.json\"\napproval_policy = \"on-request\"\n", false},
        {"profiles", "[profiles.work]\nmodel = \"o3\"\nmodel_provider\t=\t\"azure\"\n\n"
                     "[profiles.fast]\nmodel  = \"gpt-5-mini\"\nmodel_reasoning_effort = \"low\"\n"},
        {"MCP servers with sub-tables",
         "[mcp_servers.asana]    # do not touch\ncommand = \"npx\"\nargs = [\"-y\", \"asana-mcp\"]\n\n"
         "[mcp_servers.asana.env]\nASANA_TOKEN = \"t-1\"\n\n[mcp_servers.\"github\"]\ncommand = \"gh-mcp\"\n\n"
         "[mcp_servers.\"github\".env]\nGH_HOST = \"github.com\"\n"},
        {"CRLF", "approval_policy = \"never\"\r\n\r\n[tui]\r\nnotifications = true\r\n"},
        {"no final line break", "sandbox_mode = \"workspace-write\"\n[history]\npersistence = \"none\""},
        {"blank lines at both ends", "\n\n\napproval_policy = \"on-request\"\n\n\n\n"},
        {"CJK comments", "# 我的设置 — 不要改\nmodel = \"gpt-5.5\" # 默认模型\n\n[tui]\n# 通知\nnotifications = true\n"},
        {"their own detail mode", "[desktop]\nconversationDetailMode = \"STEPS_PROSE\"\n"},
        {"dotted keys", "desktop.conversationDetailMode = \"STEPS_PROSE\"\ntui.notifications = true\n"},
        {"features with a comment", "[features] # experiments\nstandalone_web_search = false\n"},
        {"their own provider and a multi-line string",
         "model = \"llama3\"\nmodel_provider = \"local-llama\"\ndeveloper_instructions = \"\"\"\nmodel = \"not a key\"\n"
         "[not.a.table]\n\"\"\"\n\n[model_providers.local-llama]\nname = \"Ollama\"\nbase_url = \"http://127.0.0.1:11434/v1\"\n"},
        {"project quoted their way", "[projects.'/tmp/corpus-project']\ntrust_level = \"trusted\"\n"},
    };
    return files;
}

}  // namespace quarn::testkit
