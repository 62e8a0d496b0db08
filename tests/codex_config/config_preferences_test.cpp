/*
 * Pins down what is read back from an existing config text: the preferred model, the reasoning
 * effort, the provider's bearer token, and the lines that remain once effort lines are dropped.
 * The table tests pass literal texts and stream the failing text into the message. One test goes
 * through the disk instead: it looks before config.toml exists, after it is written, and after the
 * variables that lead to the folder are unset, so its steps depend on their order.
 */
#include "codex_config/config_preferences.hpp"

#include <gmock/gmock.h>

#include "codex_config/config_text.hpp"
#include "codex_config/effort_lines.hpp"
#include "codex_config/toml_str.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::codex_config;
using ::testing::ElementsAre;

// The id comes back dotted whichever side used dashes: gpt-5-2 in the config against gpt-5.2 on
// offer, and the reverse, both give gpt-5.2. Case counts, so GPT-6-SOL is no match for gpt-6-sol.
TEST(ConfigPreferences, ModelIsMatchedInDottedFormAgainstTheOfferedIds) {
    struct Case {
        const char* config;
        std::vector<std::string> offered;
        std::optional<std::string> expected;
    };
    // The number 5 fails although "5" is on offer, because the value has to be a string. A
    // duplicate key or an unclosed string also ends in nullopt, even when the id itself is on
    // offer.
    const Case cases[] = {
        {"model = \"gpt-5-2\"\n", {"gpt-6-sol", "gpt-5.2"}, "gpt-5.2"},
        {"model = \"gpt-5.2\"\n", {"gpt-5-2"}, "gpt-5.2"},
        {"model = 'gpt-6-sol'\r\n", {"gpt-6-sol"}, "gpt-6-sol"},
        {"model = \"gpt-6-sol\"\n", {"gpt-6-luna", "GPT-6-SOL"}, std::nullopt},
        {"model = \"gpt-6-sol\"\n", {}, std::nullopt},
        {"model = 5\n", {"5"}, std::nullopt},
        {"[profile]\nmodel = \"gpt-6-sol\"\n", {"gpt-6-sol"}, std::nullopt},  // not top-level
        {"model = \"gpt-6-sol\"\nmodel = \"gpt-6-sol\"\n", {"gpt-6-sol"}, std::nullopt},
        {"model = \"gpt-6-sol\n", {"gpt-6-sol"}, std::nullopt},
        {"", {"gpt-6-sol"}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(configured_model_preference(c.config, c.offered), c.expected) << c.config;
}

// The value is compared as it stands, neither trimmed nor lower-cased, so " high" and XHIGH are
// refused. The form minimal is refused here too, although a gateway default may still carry it in
// the effort choice tests.
TEST(ConfigPreferences, EffortMustBeOneOfTheStoredForms) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"model_reasoning_effort = \"low\"", "low"},
        {"model_reasoning_effort = \"medium\"", "medium"},
        {"model_reasoning_effort = \"high\"", "high"},
        {"model_reasoning_effort = \"xhigh\"", "xhigh"},
        {"# managed\nmodel_reasoning_effort = 'max'\n[x]\ny = 1\n", "max"},
        {"model_reasoning_effort = \"minimal\"", std::nullopt},
        {"model_reasoning_effort = \"XHIGH\"", std::nullopt},
        {"model_reasoning_effort = \"\"", std::nullopt},
        {"model_reasoning_effort = \" high\"", std::nullopt},
        {"model_reasoning_effort = true", std::nullopt},
        {"[profiles.a]\nmodel_reasoning_effort = \"high\"", std::nullopt},
        {"model_reasoning_effort = \"high\"\nmodel_reasoning_effort = \"low\"", std::nullopt},
        {"model_reasoning_effort = \"high", std::nullopt},
    };
    for (const auto& [config, expected] : cases) EXPECT_EQ(configured_reasoning_preference(config), expected) << config;
}

// The token is found by lines, not by parsing the whole document: two token lines give the first
// one, "a", where a TOML parser would reject the duplicate key. If the first token line has a form
// that is not accepted, such as single quotes, the result is nullopt and the line after it is not
// tried.
TEST(ConfigPreferences, BearerTokenIsTheFirstLineOfTheProviderSection) {
    // The toml_str row is a round trip: a quote, a backslash, two control characters and a
    // non-ASCII letter must survive escaping and reading back.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"[model_providers.quarn]\nexperimental_bearer_token = \"tok-1\"\n", "tok-1"},
        {"[model_providers.quarn]\nexperimental_bearer_token = \"a\"\nexperimental_bearer_token = \"b\"\n", "a"},
        {"[model_providers.quarn]\nexperimental_bearer_token = 'a'\nexperimental_bearer_token = \"b\"\n", std::nullopt},
        {"[model_providers.quarn]\nexperimental_bearer_token = \"a\" # note\n", std::nullopt},
        {"[model_providers.quarn]\nexperimental_bearer_token \"a\"\n", std::nullopt},
        {"[model_providers.quarn]\nexperimental_bearer_tokens = \"a\"\n", std::nullopt},
        {"experimental_bearer_token = \"top\"\n[model_providers.other]\nexperimental_bearer_token = \"o\"\n",
         std::nullopt},
        {"[model_providers.quarn]\nname = \"q\"\n[other]\nexperimental_bearer_token = \"later\"\n", std::nullopt},
        // The header is compared by its first bytes, so a trailing comment still opens the section.
        {"\xef\xbb\xbf\n  [model_providers.quarn] # managed\r\n\u3000experimental_bearer_token\t=\t\"t\"\u3000\r\n",
         "t"},
        {"[model_providers.quarn]\nexperimental_bearer_token = " + toml_str("a\"\\\x1b\x7fü") + "\n", "a\"\\\x1b\x7fü"},
        {"", std::nullopt},
    };
    for (const auto& [config, expected] : cases) EXPECT_EQ(bearer_token_in(config), expected) << config;
}

TEST(ConfigPreferences, BearerTokenIsReadFromTheCodexHome) {
    testkit::TempHome home;
    EXPECT_EQ(read_config_bearer_token(), std::nullopt);
    testkit::write_file(home.codex_home() / "config.toml",
                        "model = \"x\"\n[model_providers.quarn]\nexperimental_bearer_token = \"gw-token\"\n");
    EXPECT_EQ(read_config_bearer_token(), "gw-token");
    // The file written above is still on disk. With both variables gone no folder can be derived,
    // so the token must not be found any more.
    home.env().unset("CODEX_HOME");
    home.env().unset("HOME");
    EXPECT_EQ(read_config_bearer_token(), std::nullopt);
}

TEST(ConfigLines, EffortLinesAreDroppedWhereverTheyStand) {
    // The whole key has to match, quoted or bare, so the longer _extra key stays, and so does the
    // commented line. Kept lines lose their CRLF or LF but not their indentation.
    EXPECT_THAT(drop_reasoning_effort_lines("a = 1\r\n  model_reasoning_effort = \"high\"\n"
                                            "[profiles.x]\n\tmodel_reasoning_effort_extra = 1\n"
                                            "# model_reasoning_effort = \"low\"\n"
                                            "\"model_reasoning_effort\"\t=\"low\"\r\nlast"),
                ElementsAre("a = 1", "[profiles.x]", "\tmodel_reasoning_effort_extra = 1",
                            "# model_reasoning_effort = \"low\"", "last"));
    // A dotted key that ends in the effort name is dropped, while the same words inside the '''
    // string stay, because that line is part of a value and removing it would change the user's
    // string.
    EXPECT_THAT(drop_reasoning_effort_lines("profiles.p.model_reasoning_effort = 'low'\nnote = '''\n"
                                            "model_reasoning_effort = \"x\"\n'''"),
                ElementsAre("note = '''", "model_reasoning_effort = \"x\"", "'''"));
    // The final break adds no empty element, but the blank line in the middle is kept.
    EXPECT_THAT(drop_reasoning_effort_lines("x\n\ny\n"), ElementsAre("x", "", "y"));
    // A carriage return without a line feed is no line break, so it stays part of the line.
    EXPECT_THAT(drop_reasoning_effort_lines("lone\r"), ElementsAre("lone\r"));
    EXPECT_THAT(drop_reasoning_effort_lines(""), ElementsAre());
}
