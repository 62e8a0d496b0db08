/*
 * Tests taking the program's own lines out of a config.toml without harming the user's. Sample
 * blocks and a set of user files are combined in many ways: wrapped as a written file would be,
 * with a block at each line boundary, and with a begin marker that has no end. Literal cases then
 * cover old spellings and what other tools wrote inside the blocks. The remaining tests cover
 * removing one table, reading a string value and locating the file. Results have LF breaks and no
 * final break, which is why expectations go through as_kept.
 */
#include "codex_config/managed_blocks.hpp"

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "codex_config/config_text.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using codex_config::strip_managed;

namespace {

// What any pass makes of a text it keeps whole: LF breaks, no final break.
std::string as_kept(std::string_view text) {
    return codex_config::join_lines(codex_config::split_lines(text));
}

// Holds just keys that the stripping knows as ours, so nothing of it may remain. This block and
// the next end in a line break, so text can follow directly.
const std::string top_block = std::string(codex_config::top_begin_marker) +
                              "\nmodel = \"gpt-5.5\"\nmodel_provider = \"quarn\"\n"
                              "model_catalog_json = \"/h/.codex/quarn-model-catalog.json\"\n"
                              "model_reasoning_effort = \"high\"\n" +
                              std::string(codex_config::top_end_marker) + "\n";
// Carries its own [features] header. The header goes with the block when our key is alone in it,
// but has to stay when another key was added, as a later test shows.
const std::string web_search_block = std::string(codex_config::web_search_begin_marker) +
                                     "\n[features]\nstandalone_web_search = true\n" +
                                     std::string(codex_config::web_search_end_marker) + "\n";
// One table of each kind that is written into this block. It ends at the marker without a line
// break, as the last thing in the file.
const std::string provider_block = std::string(codex_config::provider_begin_marker) +
                                   "\n[model_providers.quarn]\nrequest_max_retries = 6\nname = \"quarn\"\n"
                                   "base_url = \"https://gw.example/v1\"\nexperimental_bearer_token = \"tok\"\n"
                                   "\n[marketplaces.m]\nsource = \"/h/m\"\nsource_type = \"local\"\n"
                                   "\n[plugins.\"a@m\"]\nenabled = false\n"
                                   "\n[marketplaces.quarn-curated]\nsource = \"/c\"\nsource_type = \"local\"\n"
                                   "\n[mcp_servers.quarn-automation]\ncommand = \"/bin/qa\"\nargs = [\"mcp\"]\n"
                                   "\n[projects.\"/h/workspace\"]\ntrust_level = \"trusted\"\n" +
                                   std::string(codex_config::provider_end_marker);

// User files of the kinds people keep; none of them holds a line the stripping removes on its own.
const std::vector<std::pair<const char*, std::string>> user_files = {
    {"comments", "# my settings\napproval_policy = \"never\"  # inline\n\n[tui]\n# note\nnotifications = true\n"},
    {"crlf", "approval_policy = \"never\"\r\n\r\n[tui]\r\nnotifications = true\r\n"},
    {"no final newline", "sandbox_mode = \"workspace-write\"\n[history]\npersistence = \"none\""},
    {"lone carriage return", "notify = [\"a\"]\r # cr stays\n[t]\nk = 1"},
    {"dotted keys",
     "tui.notifications = true\nprofiles.fast.model_reasoning_effort = \"low\"\n"
     "[profiles.slow]\nmodel_reasoning_effort = \"xhigh\"\n"},
    {"inline tables", "[mcp_servers.github]\ncommand = \"npx\"\nenv = { TOKEN = \"x\", \"quoted key\" = 'v' }\n"},
    {"arrays of tables", "[[skills]]\nname = \"a\"\n\n[[skills]]\nname = \"b\"\n"},
    {"unicode",
     "# 设置 — ünïcødé\nnotify = [\"通知\", \"🔔\"]\n[projects.\"/home/用户/项目\"]\ntrust_level = \"trusted\"\n"},
    {"unicode blanks", "\u3000approval_policy = \"never\"\u00a0\n\t[tui]\u2028\n"},
    {"multi-line string", "instructions = \"\"\"\nfirst\n  [not a table]\n\"\"\"\n[x]\ny = 'z'\n"},
    {"near-miss markers",
     "# >>> quarn managed (Top) >>>\nk = 1\n# >>> quarn managed (top) >>> extra\n"
     "# >>> quarn managed (voice) >>>\n# <<< quarn managed (provider) <<< now\n"},
    {"sub-table of the provider", "[model_providers.quarn.extra]\nk = 1\n[model_providers.quarnish]\nk = 2\n"},
    {"keys that only look alike",
     "models = 1\nmodel_x = 2\n\"model.x\" = 3\nnotes = \"\"\"\nmodel = \"in a string\"\n\"\"\"\n"
     "[p]\nmodel_reasoning_effort = \"low\"\nx.model = 4\n"},
};

// The order follows from TOML: top-level keys must come before any table header, so the top block
// goes first, while the blocks that open tables go last, where they cannot swallow the user's
// top-level keys.
std::string managed_around(const std::string& user) {
    return top_block + "\n" + user + "\n\n" + web_search_block + provider_block;
}

}  // namespace

// Each file is checked alone first: without managed parts, stripping may change only the line
// breaks. The near-miss markers and the look-alike keys are in the set to catch matching that is
// too loose.
TEST(StripManaged, KeepsEveryUserFileAroundTheManagedBlocks) {
    for (const auto& [name, user] : user_files) {
        SCOPED_TRACE(name);
        auto expected = as_kept(user);
        EXPECT_EQ(strip_managed(user), expected);
        // The writer trims the user text; stripping gives back the lines, blank ones at the seams included.
        EXPECT_EQ(codex_config::trimmed(strip_managed(managed_around(user))), codex_config::trimmed(expected));
        // A second strip finds nothing more (each pass only drops one final line break).
        auto once = strip_managed(managed_around(user));
        EXPECT_EQ(codex_config::trimmed(strip_managed(once)), codex_config::trimmed(once));
    }
}

TEST(StripManaged, ABlockAtAnyLineBoundaryLeavesTheUserLines) {
    // Blanks and tabs around a marker do not stop it from being one, whereas an extra word does,
    // as in the near-miss file.
    const std::string padded_begin = " " + std::string(codex_config::top_begin_marker) + "\t";
    for (const auto& [name, user] : user_files) {
        auto lines = codex_config::split_lines(user);
        // Runs up to and including lines.size(), so the block is also tried after the last line.
        // Some positions lie inside the multi-line string of a user file; the block has to go
        // there too, so markers are recognised by line whatever TOML value surrounds them.
        for (std::size_t at = 0; at <= lines.size(); ++at) {
            SCOPED_TRACE(std::string(name) + " at line " + std::to_string(at));
            std::vector<std::string_view> with_block(lines.begin(), lines.begin() + at);
            with_block.push_back(codex_config::web_search_begin_marker);
            with_block.push_back("standalone_web_search = true");
            with_block.push_back(codex_config::web_search_end_marker);
            with_block.push_back(padded_begin);
            // Managed only because of the markers around it. The same key in a user's profile
            // table, as in the dotted keys file, is kept.
            with_block.push_back("model_reasoning_effort = \"low\"");
            with_block.push_back(codex_config::top_end_marker);
            with_block.insert(with_block.end(), lines.begin() + at, lines.end());
            // No trimming here, as the block was inserted without blank lines around it; even one
            // lost or added blank line fails.
            EXPECT_EQ(strip_managed(codex_config::join_lines(with_block)), as_kept(user));
        }
    }
}

// Taking everything from a lone begin marker to the end of the file would delete the user's
// settings, so only the marker line may go.
TEST(StripManaged, AnUnmatchedBeginMarkerDropsOnlyItself) {
    for (const auto& [name, user] : user_files) {
        auto lines = codex_config::split_lines(user);
        // Each begin marker at each position of each file, since the three kinds of block each
        // need this guard.
        for (auto marker : {codex_config::top_begin_marker, codex_config::provider_begin_marker,
                            codex_config::web_search_begin_marker}) {
            for (std::size_t at = 0; at <= lines.size(); ++at) {
                SCOPED_TRACE(std::string(name) + " " + std::string(marker) + " at line " + std::to_string(at));
                std::vector<std::string_view> with_marker(lines.begin(), lines.begin() + at);
                with_marker.push_back(marker);
                with_marker.insert(with_marker.end(), lines.begin() + at, lines.end());
                // A complete block before it must not lend it an end marker.
                auto text = top_block + codex_config::join_lines(with_marker);
                // The complete block contributes nothing to the result, so the expected text is
                // the user file alone.
                EXPECT_EQ(strip_managed(text), as_kept(user));
            }
        }
    }
}

TEST(StripManaged, Cases) {
    struct Case {
        const char* what;
        std::string text;
        // Compared exactly, so blank lines and comments left behind or taken along count as well.
        std::string stripped;
    };
    const std::string top_begin(codex_config::top_begin_marker), top_end(codex_config::top_end_marker);
    const std::string provider_begin(codex_config::provider_begin_marker),
        provider_end(codex_config::provider_end_marker);
    // Any end marker closes any begin marker, and a stray one is dropped. A stripped table runs to
    // the next header, taking blank lines and comments with it; markers inside do not end it, so
    // left = 1 goes too. Legacy markers, in contrast, are removed as single lines and what stands
    // between them stays. A model key takes its whole multi-line value along, or the rest of the
    // string would be left as broken TOML.
    const Case cases[] = {
        {"empty", "", ""},
        {"only managed blocks", top_block + web_search_block + provider_block, ""},
        {"CRLF breaks", "a\r\nb\r\n", "a\nb"},
        {"markers with blanks around",
         "  " + top_begin + " \t\nmodel_reasoning_effort = \"low\"\n" + top_end + "  \nk = 1", "k = 1"},
        {"marker with an extra word", top_begin + " v2\nk = 1", top_begin + " v2\nk = 1"},
        {"top begin closed by the provider end", "a\n" + top_begin + "\nmodel = \"m\"\n" + provider_end + "\nb",
         "a\nb"},
        {"stray end marker", "a\n" + top_end + "\nb\n" + provider_end, "a\nb"},
        {"model keys wherever they stand",
         "model = \"a\"\nmodel_provider = \"p\"\nmodel_catalog_json = \"c\"\n[profiles.x]\n  model = \"b\"\n"
         "model_reasoning_effort = \"low\"",
         "[profiles.x]\nmodel_reasoning_effort = \"low\""},
        {"model keys in any spelling, with their multi-line values",
         "model=\"a\"\n\"model\" = \"b\"\n'model_provider'\t=\t\"p\"\nmodel_catalog_json  = \"c\"  # mine\n"
         "profiles.y.model_provider = \"e\"\nmodel = \"\"\"\nlong\n\"\"\"\nkeep = 1\n[profiles.x]\nmodel\t= \"d\"\nk = 2",
         "keep = 1\n[profiles.x]\nk = 2"},
        {"provider table up to the next header", "[model_providers.quarn]\nbase_url = \"u\"\n\n# c\n[tui]\nk = 1",
         "[tui]\nk = 1"},
        {"provider table header with a comment", "[model_providers.quarn] # ours\nname = \"quarn\"\n[t]", "[t]"},
        {"provider table header quoted", "[ model_providers . \"quarn\" ]\nname = \"quarn\"\n[t]", "[t]"},
        {"legacy provider table", "[model_providers.ziviz_orad]\nname = \"z\"\n[t]\nk = 1", "[t]\nk = 1"},
        {"legacy markers keep the lines between",
         "# >>> ziviz-orad managed >>>\nk = 1\n# <<< ziviz-orad managed <<<\nj = 2", "k = 1\nj = 2"},
        {"direct-gateway lines", "# >>> quarn direct-gateway v1\nk = 1\n # <<< quarn direct-gateway v1 end", "k = 1"},
        {"a block does not end a stripped table",
         "[model_providers.quarn]\nname = \"q\"\n" + top_begin + "\n" + top_end + "\nleft = 1\n[t]", "[t]"},
        {"a legacy marker does not end a stripped table",
         "[model_providers.quarn]\n# >>> ziviz-orad managed >>>\nleft = 1\n[t]", "[t]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(strip_managed(c.text), c.stripped);
    }
}

// Codex's own `features enable` and `plugin marketplace add` write into a file we rendered: the key
// lands inside our web-search block, new tables at the end of our provider block.
TEST(StripManaged, KeepsWhatCodexAddedInsideTheBlocks) {
    // Models a file we wrote that was edited afterwards: shell_snapshot sits beside our own key,
    // and the tables from [tui] on were added before the end marker.
    const std::string rendered = top_block + "\n[desktop]\nconversationDetailMode = \"STEPS_COMMANDS\"\n\n" +
                                 std::string(codex_config::web_search_begin_marker) +
                                 "\n[features]\nstandalone_web_search = true\nshell_snapshot = true\n" +
                                 std::string(codex_config::web_search_end_marker) + "\n" +
                                 std::string(codex_config::provider_begin_marker) +
                                 "\n[model_providers.quarn]\nname = \"quarn\"\n\n[projects.\"/h/Desktop\"]\n"
                                 "trust_level = \"trusted\"\n\n[tui]\nnotifications = true\n\n"
                                 "[marketplaces.mk]\nsource_type = \"local\"\nsource = \"/tmp/mk\"\n"
                                 "\n[projects.\"/h/src/app\"]\ntrust_level = \"trusted\"\n" +
                                 std::string(codex_config::provider_end_marker);
    // The [features] header survives because a foreign key still needs it. Two projects tables
    // with the same trust_level fare differently: /h/Desktop, which comes before the first foreign
    // table, goes with our block, while /h/src/app after it stays. The blank line ahead of [tui]
    // belonged to the dropped table and goes with it.
    EXPECT_EQ(strip_managed(rendered),
              "\n[desktop]\nconversationDetailMode = \"STEPS_COMMANDS\"\n\n"
              "[features]\nshell_snapshot = true\n"
              "[tui]\nnotifications = true\n\n"
              "[marketplaces.mk]\nsource_type = \"local\"\nsource = \"/tmp/mk\"\n\n"
              "[projects.\"/h/src/app\"]\ntrust_level = \"trusted\"");
}

TEST(StripManaged, KeepsForeignKeysOfTheBlocksThatHaveNoTable) {
    // Here the top and web-search blocks hold foreign keys without a header of their own, so those
    // keys belong to whatever stands before them in the file.
    const std::string text = std::string(codex_config::top_begin_marker) +
                             "\nmodel = \"m\"\nmodel_provider = \"quarn\"\nhide_agent_reasoning = true\n" +
                             std::string(codex_config::top_end_marker) + "\n\n[features]\nweb = 1\n" +
                             std::string(codex_config::web_search_begin_marker) +
                             "\nstandalone_web_search = true\nshell_snapshot = true\n" +
                             std::string(codex_config::web_search_end_marker) + "\nlast = 2\n" +
                             std::string(codex_config::provider_begin_marker) +
                             "\n[mcp_servers.quarn-automation]\ncommand = \"/q\"\nargs = [\"mcp\"]\nenabled = false\n"
                             "\n[plugins.\"x@other\"]\nenabled = true\nextra = 1\n" +
                             std::string(codex_config::provider_end_marker);
    // In the automation table command and args are ours and go, while enabled stays together with
    // the header; without the header it would slide into [features] above. The x@other table is
    // kept whole because of its extra key, whereas a@m in provider_block, with enabled alone, is
    // dropped.
    EXPECT_EQ(strip_managed(text),
              "hide_agent_reasoning = true\n\n[features]\nweb = 1\nshell_snapshot = true\nlast = 2\n"
              "[mcp_servers.quarn-automation]\nenabled = false\n"
              "[plugins.\"x@other\"]\nenabled = true\nextra = 1");
}

// The header is compared by its parsed path, so single quotes, outer blanks and a trailing comment
// make no difference. The path must be equal, not just begin alike: /h/w2 and the .sub table are
// other tables.
TEST(StripTomlTable, RemovesEveryOccurrenceOfThatTableHoweverItIsSpelt) {
    const std::string text =
        "[projects.\"/h/w\"]\ntrust_level = \"trusted\"\n\n[t]\nk = 1\n"
        "[projects.'/h/w'] # mine\ntrust_level = \"x\"\n  [projects.\"/h/w\"]  \nk = 2\n"
        "[projects.\"/h/w2\"]\nk = 3\n[projects.\"/h/w\".sub]\nk = 4\n[projects.\"/h/w\"]\n";
    // Of the seven tables the four spelt as /h/w go, including the one at the end that has no
    // keys. The blank line before [t] belonged to the first of them and goes with it.
    EXPECT_EQ(codex_config::strip_toml_table(text, "[projects.\"/h/w\"]"),
              "[t]\nk = 1\n[projects.\"/h/w2\"]\nk = 3\n[projects.\"/h/w\".sub]\nk = 4");
    // Even without a match the text is split and rejoined, so CRLF becomes LF and the final break
    // is lost.
    EXPECT_EQ(codex_config::strip_toml_table("a\r\nb\r\n", "[x]"), "a\nb");
}

// The text must be one string and nothing more. A comment after it is allowed, but a second string
// or a further line with other = 1 gives nullopt, as does any value that is no string.
TEST(TomlStringValue, ReadsBackHandWrittenStrings) {
    struct Case {
        const char* text;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {R"("conversationDetailMode")", "conversationDetailMode"},
        {"'conversationDetailMode'", "conversationDetailMode"},
        {R"("STEPS_PROSE"  # old default)", "STEPS_PROSE"},
        {R"("a\tb\u00e9")", "a\tb\u00e9"},
        {"'''raw \\n'''", "raw \\n"},
        {"\"\"\"\nline\"\"\"", "line"},
        {"STEPS_PROSE", std::nullopt},
        {R"("a" "b")", std::nullopt},
        {"42", std::nullopt},
        {"true", std::nullopt},
        {"", std::nullopt},
        {"\"unclosed", std::nullopt},
        {"\"a\"\nother = 1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(codex_config::toml_string_value(c.text), c.value);
    }
}

TEST(CodexConfigPath, FollowsTheCodexHome) {
    testkit::TempHome home;
    EXPECT_EQ(codex_config::codex_config_path(), home.codex_home() / "config.toml");
    // Declared after home and so destroyed before it, which undoes the two changes to the
    // environment in reverse order.
    testkit::ScopedEnv env;
    env.unset("CODEX_HOME");
    env.unset("HOME");
    env.unset("USERPROFILE");
    // With all three variables gone there is no folder to build on; the result is nullopt and not
    // a relative config.toml.
    EXPECT_EQ(codex_config::codex_config_path(), std::nullopt);
}
