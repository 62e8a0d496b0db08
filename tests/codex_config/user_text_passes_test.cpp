#include <gmock/gmock.h>

#include <optional>
#include <string>

#include "codex_config/desktop_pass.hpp"
#include "codex_config/managed_blocks.hpp"
#include "codex_config/toml_assignment.hpp"
#include "codex_config/web_search_pass.hpp"
#include "codex_control/codex_world.hpp"

using namespace quarn;

TEST(ReplaceTomlAssignmentValue, KeepsKeyTextAndComment) {
    struct Case {
        const char* line;
        const char* replaced;
    };
    const Case cases[] = {
        {R"(conversationDetailMode = "STEPS_PROSE")", R"(conversationDetailMode = "STEPS_COMMANDS")"},
        {R"(conversationDetailMode="STEPS_PROSE")", R"(conversationDetailMode= "STEPS_COMMANDS")"},
        {R"(  "conversationDetailMode"  =  'STEPS_PROSE'   # was prose)",
         R"(  "conversationDetailMode"  = "STEPS_COMMANDS"   # was prose)"},
        {R"(k = "x"# tight)", R"(k = "STEPS_COMMANDS"# tight)"},
        {"k =   # only a comment", R"(k = "STEPS_COMMANDS"   # only a comment)"},
        {"k = v = w", R"(k = "STEPS_COMMANDS")"},
        {"no equals sign # here", "no equals sign # here"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(codex_config::replace_toml_assignment_value(c.line), c.replaced);
    }
}

TEST(DesktopPass, Cases) {
    struct Case {
        const char* what;
        std::string text;
        std::string passed;
    };
    const std::string key(codex_config::desktop_detail_line);
    const Case cases[] = {
        {"empty text", "", "[desktop]\n" + key},
        {"appended after the last table", "a = 1\n[tui]\nk = 2", "a = 1\n[tui]\nk = 2\n\n[desktop]\n" + key},
        {"no blank line doubled", "a = 1\n", "a = 1\n\n[desktop]\n" + key + "\n"},
        {"prose with a comment", "[desktop]\nconversationDetailMode = \"STEPS_PROSE\" # mine\nzoom = 1",
         "[desktop]\nconversationDetailMode = \"STEPS_COMMANDS\" # mine\nzoom = 1"},
        {"prose in single quotes under a quoted key", "[desktop]\n\"conversationDetailMode\"='STEPS_PROSE'",
         "[desktop]\n\"conversationDetailMode\"= \"STEPS_COMMANDS\""},
        {"other values stay", "[desktop]\nconversationDetailMode = \"STEPS_NONE\"\n[x]",
         "[desktop]\nconversationDetailMode = \"STEPS_NONE\"\n[x]"},
        {"commands already", "[desktop]\nconversationDetailMode = 'STEPS_COMMANDS'",
         "[desktop]\nconversationDetailMode = 'STEPS_COMMANDS'"},
        {"bare prose is no string", "[desktop]\nconversationDetailMode = STEPS_PROSE",
         "[desktop]\nconversationDetailMode = STEPS_PROSE"},
        {"key added before the next header", "[desktop]\nzoom = 1\n\n[tui]",
         "[desktop]\nzoom = 1\n\n" + key + "\n[tui]"},
        {"quoted header with a comment", "[\"desktop\"] # app\nzoom = 1", "[\"desktop\"] # app\nzoom = 1\n" + key},
        {"two desktop tables each get the key", "[desktop]\na = 1\n[desktop]\nb = 2",
         "[desktop]\na = 1\n" + key + "\n[desktop]\nb = 2\n" + key},
        {"top-level dotted key counts", "desktop.conversationDetailMode = \"STEPS_PROSE\"\n[tui]",
         "desktop.conversationDetailMode = \"STEPS_COMMANDS\"\n[tui]"},
        {"dotted key after a header is ordinary text", "[tui]\ndesktop.conversationDetailMode = \"STEPS_PROSE\"",
         "[tui]\ndesktop.conversationDetailMode = \"STEPS_PROSE\"\n\n[desktop]\n" + key},
        {"the key outside desktop is not the setting", "[tui]\nconversationDetailMode = \"STEPS_PROSE\"",
         "[tui]\nconversationDetailMode = \"STEPS_PROSE\"\n\n[desktop]\n" + key},
        {"similar table names", "[desktop.window]\nx = 1\n[Desktop]",
         "[desktop.window]\nx = 1\n[Desktop]\n\n[desktop]\n" + key},
        {"CRLF text", "[desktop]\r\nzoom = 1\r\n", "[desktop]\nzoom = 1\n" + key + "\n"},
        {"other spellings of the dotted key", "desktop.\"conversationDetailMode\" = 'STEPS_PROSE'\n[tui]",
         "desktop.\"conversationDetailMode\" = \"STEPS_COMMANDS\"\n[tui]"},
        {"blanks around the dot", "desktop . conversationDetailMode=\"STEPS_PROSE\"",
         "desktop . conversationDetailMode= \"STEPS_COMMANDS\""},
        {"other dotted desktop keys get the key beside them", "desktop.zoom = 1\nx = 2\n[tui]",
         "desktop.zoom = 1\ndesktop.conversationDetailMode = \"STEPS_COMMANDS\"\nx = 2\n[tui]"},
        {"an inline desktop table is left alone", "desktop = { zoom = 1 }", "desktop = { zoom = 1 }"},
        {"blanks inside the header", "[ desktop ]\t# app\nzoom = 1", "[ desktop ]\t# app\nzoom = 1\n" + key},
        {"a header inside a multi-line string is text", "note = \"\"\"\n[desktop]\n\"\"\"",
         "note = \"\"\"\n[desktop]\n\"\"\"\n\n[desktop]\n" + key},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(codex_config::desktop_pass(c.text), c.passed);
    }
}

TEST(WebSearchSwitch, FollowsTheCodexVersion) {
    struct Case {
        std::optional<std::string_view> version;
        bool on;
    };
    const Case cases[] = {
        {"0.153.4", true},
        {"v0.153.4", true},
        {"0.160.0", true},
        {" 1.0 ", true},
        {"+0.+153.+4", true},
        {"0.153.3", false},
        {"0.153", false},
        {"0.153.4-beta", false},
        {"V0.153.4", false},
        {"vv0.160.0", false},
        {"", false},
        {" \t", false},
        {std::nullopt, false},
        {"0.153.4.", false},
        {"1..0", false},
        {"18446744073709551616.0", false},
        {"18446744073709551615", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version ? std::string(*c.version) : "(none)");
        EXPECT_EQ(codex_config::web_search_switch(c.version), c.on);
    }
}

TEST(WebSearchPass, Cases) {
    struct Case {
        const char* what;
        std::string text;
        std::string passed;
        bool features_seen;
    };
    const std::string block = std::string(codex_config::web_search_begin_marker) + "\nstandalone_web_search = true\n" +
                              std::string(codex_config::web_search_end_marker);
    const Case cases[] = {
        {"no features table", "a = 1\n[tui]\nk = 2\n", "a = 1\n[tui]\nk = 2", false},
        {"empty text", "", "", false},
        {"first assignment replaced in place, later ones dropped",
         "[features]\nstandalone_web_search = false\nother = true\n standalone_web_search=true\n[tui]",
         "[features]\n" + block + "\nother = true\n[tui]", true},
        {"features without the key gets the block last", "[features]\nother = true\n\n[tui]\nk = 1",
         "[features]\nother = true\n" + block + "\n\n[tui]\nk = 1", true},
        {"features as the last table", "[features]\nother = true", "[features]\nother = true\n" + block, true},
        {"header with a comment or blanks", "[ features ] # mine\nstandalone_web_search = false",
         "[ features ] # mine\n" + block, true},
        {"quoted key with a multi-line value", "[features]\n\"standalone_web_search\" = [\n  1,\n]\nk = 1",
         "[features]\n" + block + "\nk = 1", true},
        {"features set by dotted keys at the top", "features.shell_snapshot = true\n[tui]",
         "features.shell_snapshot = true\n[tui]", true},
        {"the key elsewhere stays", "standalone_web_search = false\n[tui]\nstandalone_web_search = 1",
         "standalone_web_search = false\n[tui]\nstandalone_web_search = 1", false},
        {"two features tables", "[features]\na = 1\n[features]\nstandalone_web_search = false",
         "[features]\na = 1\n" + block + "\n[features]\n" + block, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = codex_config::web_search_pass(c.text);
        EXPECT_EQ(result.text, c.passed);
        EXPECT_EQ(result.user_has_features_table, c.features_seen);
    }
}

TEST(WebSearchPass, ItsBlocksStripAwayToTheUserText) {
    const std::string user = "[features]\nstandalone_web_search = false\nother = true\n[tui]\nk = 1";
    EXPECT_EQ(codex_config::strip_managed(codex_config::web_search_pass(user).text),
              "[features]\nother = true\n[tui]\nk = 1");
    EXPECT_EQ(codex_config::strip_managed(codex_config::standalone_web_search_block() + user), user);
}

TEST(WebSearchSwitch, ReadsTheInstalledCodexApp) {
    struct Case {
        std::optional<std::string> bundle_version;  // none: no Codex app at all
        bool on;
    };
    const Case cases[] = {{"0.160.0", true}, {"0.153.3", false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bundle_version.value_or("(no app)"));
        testkit::CodexWorld world;
        if (c.bundle_version) world.add_bundle({.version = c.bundle_version});
        EXPECT_EQ(codex_config::installed_codex_web_search_switch(), c.on);
    }
}
