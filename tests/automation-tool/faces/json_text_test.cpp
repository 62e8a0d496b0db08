// Tool answers are written as text, not through a JSON value: the bytes must be those the JSON
// library writes.
#include "mcp/json_text.hpp"

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "mcp/protocol.hpp"
#include "platform/base/json.hpp"

namespace quarn::automation::mcp {
namespace {

TEST(JsonText, StringsAsTheJsonLibraryWritesThem) {
    std::string every_control;
    for (char c = 0; c < 0x20; ++c) every_control += c;
    const std::string cases[] = {
        "",
        "plain text",
        every_control,
        "q\"uote\\slash/ \x7f",
        "- [ACTIVE] 每日站会 (id=quarn-4e1b9d07a2c6f385) rrule=FREQ=DAILY 下次=2026-03-03 09:00\n",
        "emoji 😀, separators \u2028\u2029, <>&",
        "\"at both ends\"",
        // Not UTF-8: a stray byte, a cut sequence, an encoded surrogate, an overlong form.
        "a\xff"
        "b",
        "cut \xe6\xaf",
        "\xed\xa0\x80",
        "\xc0\xaf and \n after",
        "above the last code point \xf4\x90\x80\x80",
        "overlong four \xf0\x8f\xbf\xbf",
        "overlong three \xe0\x9f\xbf",
        "last code point \xf4\x8f\xbf\xbf, first of plane 1 \xf0\x90\x80\x80",
    };
    // Escapes and multi-byte characters at every place of a text read eight bytes at a time.
    std::vector<std::string> placed;
    for (std::size_t at = 0; at < 17; ++at)
        for (const char* inner : {"\"", "\n", "\x1f", "下", "😀", "\xff"}) {
            std::string text(17, 'a');
            placed.push_back(text.insert(at, inner));
        }
    for (const std::string& text : placed) {
        std::string out;
        append_json_string(out, text);
        EXPECT_EQ(out, json::dump(json::Map(text))) << text;
    }
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        std::string out = "prefix:";
        append_json_string(out, text);
        EXPECT_EQ(out, "prefix:" + json::dump(json::Map(text)));
    }
}

TEST(JsonText, ToolAnswerLineMatchesTheRecordItStandsFor) {
    for (const char* id : {"7", "-1", "1.5", "9007199254740993", R"("a\"b")", "null"}) {
        SCOPED_TRACE(id);
        ToolCall call{.id = json::parse(id).value(), .name = "create_automation", .arguments = json::Map::object()};
        json::Record item = {{"type", "text"}, {"text", "name, prompt and rrule are required"}};
        json::Record result = json::Record::object();
        result["content"] = json::Record::array({item});
        result["isError"] = true;
        json::Record message = json::Record::object();
        message["jsonrpc"] = "2.0";
        message["id"] = json::Record(call.id);
        message["result"] = result;
        EXPECT_EQ(answer_tool_call(call), json::dump(message));
    }
}

}  // namespace
}  // namespace quarn::automation::mcp
