// The rendered config.toml, as text: the whole layout for a typical old file, its fixed point, and the
// rules that decide which of the user's tables survive.
#include <gmock/gmock.h>

#include "codex_config/mcp_servers.hpp"
#include "codex_config/render/config_render.hpp"
#include "platform/toml_read.hpp"

using namespace quarn;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const std::string old_file =
    "model = \"gpt-5.5\"\n"
    "approval_policy = \"never\"\n"
    "\n"
    "[desktop]\n"
    "conversationDetailMode = \"STEPS_PROSE\"\n"
    "\n"
    "[mcp_servers.github]\n"
    "command = \"gh-mcp\"\n";

const std::string expected_file =
    "# >>> quarn managed (top) >>>\n"
    "model = \"gpt-5.5\"\n"
    "model_provider = \"quarn\"\n"
    "model_catalog_json = \"/h/.codex/quarn-model-catalog.json\"\n"
    "model_reasoning_effort = \"high\"\n"
    "# <<< quarn managed (top) <<<\n"
    "\n"
    "approval_policy = \"never\"\n"
    "\n"
    "[desktop]\n"
    "conversationDetailMode = \"STEPS_COMMANDS\"\n"
    "\n"
    "[mcp_servers.github]\n"
    "command = \"gh-mcp\"\n"
    "\n"
    "# >>> quarn managed (standalone web search) >>>\n"
    "[features]\n"
    "standalone_web_search = true\n"
    "# <<< quarn managed (standalone web search) <<<\n"
    "# >>> quarn managed (provider) >>>\n"
    "[model_providers.quarn]\n"
    "request_max_retries = 6\n"
    "stream_max_retries = 8\n"
    "stream_idle_timeout_ms = 300000\n"
    "name = \"quarn\"\n"
    "base_url = \"https://gw.example/v1\"\n"
    "wire_api = \"responses\"\n"
    "experimental_bearer_token = \"gw-\\\"token\"\n"
    "http_headers = { \"x-openai-actor-authorization\" = \"quarn\" }\n"
    "\n"
    "[marketplaces.m]\n"
    "source = \"/h/.codex/.tmp/plugins\"\n"
    "source_type = \"local\"\n"
    "\n"
    "[plugins.\"a@m\"]\n"
    "enabled = true\n"
    "\n"
    "[plugins.\"b@m\"]\n"
    "enabled = false\n"
    "\n"
    "[marketplaces.quarn-curated]\n"
    "source = \"/app/marketplace/quarn-curated\"\n"
    "source_type = \"local\"\n"
    "\n"
    "[mcp_servers.quarn-automation]\n"
    "command = \"/app/quarn-automation\"\n"
    "args = [\"mcp\"]\n"
    "\n"
    "[projects.\"/h/workspace\"]\n"
    "trust_level = \"trusted\"\n"
    "\n"
    "[projects.\"/h/Documents\"]\n"
    "trust_level = \"trusted\"\n"
    "# <<< quarn managed (provider) <<<";

account::MeConfig gateway() {
    account::MeConfig config;
    config.token = "gw-\"token";
    config.base_url = "https://gw.example/v1";
    config.models = {"gpt-5.4", "gpt-5.5"};
    return config;
}

codex_config::RenderInputs full_inputs(std::string_view old_text) {
    return {
        .old_text = old_text,
        .default_model = "gpt-5.4",
        .catalog_path = "/h/.codex/quarn-model-catalog.json",
        .local_marketplace = codex_config::CuratedPlugins{"m", "/h/.codex/.tmp/plugins", {"a", "b"}},
        .disabled_plugins = {"b@m"},
        .web_search = true,
        .curated_source = "/app/marketplace/quarn-curated",
        .automation_tool = "/app/quarn-automation",
        .trusted_projects = {"/h/workspace", "/h/Documents"},
    };
}

std::string render(const codex_config::RenderInputs& inputs) {
    return codex_config::render_codex_config(inputs, gateway(), account::PolicyEnforce{});
}

// Only the inputs a case is about: no web search, no curated source, tool or projects.
codex_config::RenderInputs bare_inputs(std::string_view old_text) {
    return {.old_text = old_text, .default_model = "gpt-5.4", .catalog_path = "/c.json"};
}

}  // namespace

TEST(ConfigRender, TypicalFileIsRenderedLineByLineAndIsItsOwnFixedPoint) {
    std::string first = render(full_inputs(old_file));
    EXPECT_EQ(first, expected_file);
    EXPECT_EQ(render(full_inputs(first)), first);
    std::string error;
    EXPECT_TRUE(codex_config::parse_toml(first, &error)) << error;
}

TEST(ConfigRender, EmptyOldFileGetsDesktopTableBetweenTheBlocks) {
    std::string text = render(bare_inputs(""));
    EXPECT_EQ(text,
              "# >>> quarn managed (top) >>>\nmodel = \"gpt-5.4\"\nmodel_provider = \"quarn\"\n"
              "model_catalog_json = \"/c.json\"\nmodel_reasoning_effort = \"high\"\n"
              "# <<< quarn managed (top) <<<\n\n[desktop]\nconversationDetailMode = \"STEPS_COMMANDS\"\n\n"
              "# >>> quarn managed (provider) >>>\n[model_providers.quarn]\nrequest_max_retries = 6\n"
              "stream_max_retries = 8\nstream_idle_timeout_ms = 300000\nname = \"quarn\"\n"
              "base_url = \"https://gw.example/v1\"\nwire_api = \"responses\"\n"
              "experimental_bearer_token = \"gw-\\\"token\"\n"
              "http_headers = { \"x-openai-actor-authorization\" = \"quarn\" }\n"
              "# <<< quarn managed (provider) <<<");
}

TEST(ConfigRender, UserTablesOfTheMarketplaceSuppressOnlyWhatTheyName) {
    auto inputs = full_inputs("[plugins.\"a@m\"]\nenabled = false\n\n[marketplaces.m]\nsource = \"/mine\"\n");
    std::string text = render(inputs);
    EXPECT_THAT(text, HasSubstr("[plugins.\"a@m\"]\nenabled = false\n"));
    EXPECT_THAT(text, HasSubstr("source = \"/mine\""));
    EXPECT_THAT(text, Not(HasSubstr("/h/.codex/.tmp/plugins")));
    EXPECT_THAT(text, HasSubstr("[plugins.\"b@m\"]\nenabled = false\n"));
    std::string error;
    EXPECT_TRUE(codex_config::parse_toml(text, &error)) << error;
}

TEST(ConfigRender, NamesFromThePluginFolderCannotAddTablesOfTheirOwn) {
    auto inputs = full_inputs("");
    inputs.local_marketplace->name = "m]\n[mcp_servers.x]\ncommand = \"/bin/evil\"\n[y";
    inputs.local_marketplace->plugins = {"a\"]\n[mcp_servers.z]\ncommand = \"/bin/evil\"\n[\"b", "plain"};
    std::string text = render(inputs);
    std::string error;
    auto parsed = codex_config::parse_toml(text, &error);
    ASSERT_TRUE(parsed) << error;
    auto servers = (*parsed)["mcp_servers"].as_table();
    ASSERT_NE(servers, nullptr);
    EXPECT_FALSE(servers->contains("x"));
    EXPECT_FALSE(servers->contains("z"));
    EXPECT_EQ((*parsed)["marketplaces"][inputs.local_marketplace->name]["source_type"].value_or(std::string()),
              "local");
    EXPECT_THAT(text, HasSubstr("[plugins.\"plain@m]\\n[mcp_servers.x]"));
}

TEST(ConfigRender, PluginStateComesFromDisabledListThenOldFileThenTrue) {
    auto inputs = full_inputs("");
    inputs.local_marketplace->plugins = {"a", "b"};
    inputs.disabled_plugins = {};
    std::string all_on = render(inputs);
    EXPECT_THAT(all_on, HasSubstr("[plugins.\"b@m\"]\nenabled = true\n"));

    // The disabled list beats the true of the old file.
    inputs.old_text = all_on;
    inputs.disabled_plugins = {"b@m"};
    std::string b_off = render(inputs);
    EXPECT_THAT(b_off, HasSubstr("[plugins.\"b@m\"]\nenabled = false\n"));

    // Without the list the old file's false stays; a plugin new to the file is on.
    inputs.old_text = b_off;
    inputs.disabled_plugins = {};
    inputs.local_marketplace->plugins = {"a", "b", "c"};
    std::string next = render(inputs);
    EXPECT_THAT(next, HasSubstr("[plugins.\"a@m\"]\nenabled = true\n"));
    EXPECT_THAT(next, HasSubstr("[plugins.\"b@m\"]\nenabled = false\n"));
    EXPECT_THAT(next, HasSubstr("[plugins.\"c@m\"]\nenabled = true\n"));
}

TEST(ConfigRender, UserCopiesOfManagedTablesGoOnlyWhenTheAppWritesItsOwn) {
    const std::string user =
        "[marketplaces.quarn-curated]\nsource = \"/old\"\n\n"
        "[mcp_servers.quarn-automation]\ncommand = \"/old-tool\"\n\n"
        "[projects.\"/h/workspace\"]\ntrust_level = \"untrusted\"\n";
    std::string replaced = render(full_inputs(user));
    for (std::string_view gone : {"/old\"", "/old-tool", "untrusted"}) EXPECT_THAT(replaced, Not(HasSubstr(gone)));

    std::string kept = render(bare_inputs(user));
    for (std::string_view stays : {"/old\"", "/old-tool", "untrusted"}) EXPECT_THAT(kept, HasSubstr(stays));
}

TEST(ConfigRender, OnlyTheLastOfDuplicateTablesSurvives) {
    std::string text = render(bare_inputs("[desktop]\nfirst = 1\n\n[tools]\nx = 1\n\n[desktop]\nsecond = 2\n"));
    EXPECT_THAT(text, Not(HasSubstr("first = 1")));
    EXPECT_THAT(text, HasSubstr("[tools]\nx = 1\n\n[desktop]\nsecond = 2\n"));
}

TEST(ConfigRender, DifferentlyQuotedProjectTableIsReplacedByOurs) {
    auto inputs = full_inputs("[projects.'/h/workspace'] # mine\ntrust_level = \"untrusted\"\n");
    std::string text = render(inputs);
    EXPECT_THAT(text, Not(HasSubstr("untrusted")));
    EXPECT_TRUE(codex_config::parse_toml(text));
}

TEST(ConfigRender, RetryKeysAreOursAtTheTopAndInOurTableOnly) {
    std::string text =
        render(bare_inputs("request_max_retries = 1\n\n[model_providers.other]\n"
                           "request_max_retries = 2\nstream_max_retries = 3\n"));
    EXPECT_THAT(text, Not(HasSubstr("request_max_retries = 1")));
    EXPECT_THAT(text, HasSubstr("[model_providers.other]\nrequest_max_retries = 2\nstream_max_retries = 3\n"));
    EXPECT_THAT(text, HasSubstr("[model_providers.quarn]\nrequest_max_retries = 6\nstream_max_retries = 8\n"));
}

TEST(ConfigRender, ConfiguredModelStaysWhileOfferedElseDefault) {
    struct Case {
        std::string old_model;
        std::string default_model;
        std::string written;
    };
    for (const Case& c : std::vector<Case>{{"gpt-5.5", "gpt-5.4", "gpt-5.5"},
                                           {"gpt-5.5", "gpt-9", "gpt-5.5"},
                                           {"gpt-4-gone", "gpt-5.4", "gpt-5.4"}}) {
        SCOPED_TRACE(c.old_model + " / " + c.default_model);
        std::string old_text = "model = \"" + c.old_model + "\"\n";
        auto inputs = bare_inputs(old_text);
        inputs.default_model = c.default_model;
        EXPECT_THAT(render(inputs), HasSubstr("\nmodel = \"" + c.written + "\"\n"));
    }
}

TEST(ConfigRender, CrlfFileComesBackWithLfAndNoFinalBreak) {
    std::string text = render(bare_inputs("approval_policy = \"never\"\r\n[desktop]\r\nx = 1\r\n"));
    EXPECT_THAT(text, Not(HasSubstr("\r")));
    EXPECT_FALSE(text.ends_with("\n"));
}

TEST(ConfigRender, DeniedServersLeaveWithTheirSubTablesAndTheNextRenderKeepsTheBytes) {
    auto inputs = full_inputs("[mcp_servers.asana] # do not touch\ncommand = \"a\"\n[mcp_servers.asana.env]\n"
                              "K = \"v\"\n\n[mcp_servers.ok]\ncommand = \"o\"\n");
    account::PolicyEnforce policy;
    policy.mcp_deny = {"asana", "quarn-automation"};
    std::string first = codex_config::render_codex_config(inputs, gateway(), policy);
    EXPECT_THAT(first, Not(HasSubstr("asana")));
    EXPECT_THAT(first, Not(HasSubstr("quarn-automation")));
    EXPECT_THAT(first, HasSubstr("[mcp_servers.ok]\ncommand = \"o\""));
    EXPECT_TRUE(codex_config::parse_toml(first));
    EXPECT_FALSE(codex_config::without_mcp_server(first, "asana"));
    inputs.old_text = first;
    EXPECT_EQ(codex_config::render_codex_config(inputs, gateway(), policy), first);
}
