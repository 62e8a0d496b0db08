// Codex edits the file we rendered with its own commands; whatever it added must survive stripping.
#include <gmock/gmock.h>

#include <toml++/toml.h>
#include <filesystem>
#include <string>

#include "codex_config/managed_blocks.hpp"
#include "codex_config/web_search_pass.hpp"
#include "support/codex_cli.hpp"
#include "support/temp_home.hpp"

using namespace quarn;

namespace {

// Has no final line feed; rendered() adds the blank line after it. It ends inside an open table,
// so anything that follows needs a table header of its own.
const std::string user_text = "approval_policy = \"never\"\n\n[desktop]\nconversationDetailMode = \"STEPS_COMMANDS\"";

// Puts the user's text between our blocks: the root keys come first, since TOML takes no root key
// after a table header, then the optional web-search block, and the provider's tables last. The
// projects table sits inside the provider block and has to vanish with it.
std::string rendered(bool with_web_search_block) {
    return std::string(codex_config::top_begin_marker) + "\nmodel = \"gpt-5.5\"\nmodel_provider = \"quarn\"\n" +
           std::string(codex_config::top_end_marker) + "\n\n" + user_text + "\n\n" +
           (with_web_search_block ? codex_config::standalone_web_search_block() : "") +
           std::string(codex_config::provider_begin_marker) +
           "\n[model_providers.quarn]\nname = \"quarn\"\nbase_url = \"http://127.0.0.1:9/v1\"\n"
           "wire_api = \"responses\"\nexperimental_bearer_token = \"tok\"\n\n[projects.\"/h/workspace\"]\n"
           "trust_level = \"trusted\"\n" +
           std::string(codex_config::provider_end_marker);
}

// Returns void because the ASSERT macros need that. The first check is that Codex ran at all, the
// second that it ended with success.
void run_codex(const testkit::TempHome& home, const std::vector<std::string>& args) {
    auto codex = testkit::run_codex(home, args, home.root());
    ASSERT_TRUE(codex.has_value()) << codex.error();
    ASSERT_TRUE(codex->success()) << codex->err;
}

}  // namespace

TEST(CodexEdits, SurviveStripping) {
    ASSERT_TRUE(std::filesystem::exists(testkit::codex_binary())) << "run scripts/setup: " << testkit::codex_binary();
    ASSERT_TRUE(testkit::enter_private_network());
    // The features entry that Codex writes has to come through both with and without our
    // web-search block in the file. Each round gets a home of its own, so no edit carries over.
    for (bool with_web_search_block : {true, false}) {
        SCOPED_TRACE(with_web_search_block ? "web-search block present" : "no web-search block");
        testkit::TempHome home;
        auto config = home.codex_home() / "config.toml";
        testkit::write_file(config, rendered(with_web_search_block));
        auto marketplace = home.root() / "mk";
        std::filesystem::create_directories(marketplace / ".agents" / "plugins");
        // An empty marketplace is enough for Codex to register it; its name "mk" becomes the table
        // key looked up below.
        testkit::write_file(marketplace / ".agents" / "plugins" / "marketplace.json", R"({"name":"mk","plugins":[]})");

        // Both commands edit the same config.toml one after the other, so the second one works on
        // the result of the first.
        run_codex(home, {"features", "enable", "shell_snapshot"});
        run_codex(home, {"plugin", "marketplace", "add", marketplace.string()});

        auto edited = testkit::read_file(config);
        // If the file were unchanged, the checks below would only see text that we wrote
        // ourselves.
        ASSERT_NE(edited, rendered(with_web_search_block)) << "Codex changed nothing";
        auto stripped = codex_config::strip_managed(edited);
        // Two line feeds follow the end marker of the top block. One goes with the block and one
        // stays, hence the leading line feed before the user's text, which must be unchanged.
        EXPECT_THAT(stripped, testing::StartsWith("\n" + user_text + "\n")) << stripped;
        EXPECT_THAT(stripped, testing::Not(testing::HasSubstr("quarn managed"))) << stripped;
        EXPECT_THAT(stripped, testing::Not(testing::HasSubstr("standalone_web_search"))) << stripped;

        toml::table table;
        try {
            // Parsing is a check of its own: TOML forbids defining a table twice, so a badly cut
            // header would end here, with the whole text in the message.
            table = toml::parse(stripped);
        } catch (const toml::parse_error& e) {
            FAIL() << e.what() << "\n" << stripped;
        }
        // value() gives an empty optional for a missing key or another type, which compares
        // unequal, so a lost entry fails the test without further checks.
        EXPECT_EQ(table["features"]["shell_snapshot"].value<bool>(), true) << stripped;
        EXPECT_EQ(table["marketplaces"]["mk"]["source_type"].value<std::string>(), "local") << stripped;
        EXPECT_EQ(table["marketplaces"]["mk"]["source"].value<std::string>(), marketplace.string()) << stripped;
        // Both tables existed only inside the provider block; an absent key converts to false.
        EXPECT_FALSE(table["model_providers"]) << stripped;
        EXPECT_FALSE(table["projects"]) << stripped;
    }
}
