#include "codex_config/toml_str.hpp"

#include <gmock/gmock.h>
#include <toml++/toml.h>

#include "platform/base/json.hpp"

using namespace quarn;
using codex_config::toml_str;

TEST(TomlStr, EscapesQuotesBackslashesAndControls) {
    const std::pair<std::string, const char*> cases[] = {
        {"a\tb\"c\\d\x1b"
         "e\x7f",
         R"("a\tb\"c\\d\u001be\u007f")"},
        {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\b\f\n\r", R"("\b\f\n\r")"},
        {"", R"("")"},
        {"Grüße 你好 \u2028 🙂", "\"Grüße 你好 \u2028 🙂\""},
        {"'single' $x #no comment", R"("'single' $x #no comment")"},
    };
    for (const auto& [text, quoted] : cases) EXPECT_EQ(toml_str(text), quoted);
}

TEST(TomlStr, ReadsBackAsTheInputThroughTomlAndJson) {
    std::string every_control;
    for (int c = 0; c < 0x20; ++c) every_control += static_cast<char>(c);
    const std::string cases[] = {
        every_control + "\x7f",
        "quote \" backslash \\ \\u0041 not an escape",
        "Grüße 你好 \u00a0\u3000 🙂 e\u0301",
        "key = \"injected\"\n[model_providers.evil]\nbase_url = 'x'",
        "\"\"\" ''' ",
    };
    for (const std::string& text : cases) {
        std::string document = "value = " + toml_str(text) + "\n";
        toml::table table;
        try {
            table = toml::parse(document);
        } catch (const toml::parse_error& e) {
            ADD_FAILURE() << document << ": " << e.description();
            continue;
        }
        EXPECT_EQ(table.size(), 1u);
        EXPECT_EQ(table["value"].value<std::string>(), text);
        auto json = json::parse_strict(toml_str(text));
        ASSERT_TRUE(json) << json.error();
        EXPECT_EQ(json->get<std::string>(), text);
    }
}
