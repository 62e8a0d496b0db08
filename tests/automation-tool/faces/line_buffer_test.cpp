/*
 * Feeds the line buffer chunks cut at awkward places and checks which lines come out and when. A
 * line is given only once its line feed has arrived, less one carriage return before it, and a
 * line over the cap is reported once without its text.
 */
#include "mcp/line_buffer.hpp"

#include <gmock/gmock.h>

namespace quarn::automation::mcp {
namespace {

std::vector<std::string> drain(LineBuffer& buffer) {
    std::vector<std::string> lines;
    while (auto line = buffer.next()) lines.push_back(line->overlong ? "<overlong>" : line->text);
    return lines;
}

TEST(LineBuffer, GivesNothingBeforeTheLineFeed) {
    LineBuffer buffer;
    buffer.append(R"({"a":)");
    EXPECT_EQ(buffer.next(), std::nullopt);
    buffer.append("1}");
    EXPECT_EQ(buffer.next(), std::nullopt);
    buffer.append("\n{\"b\"");
    EXPECT_THAT(drain(buffer), ::testing::ElementsAre(R"({"a":1})"));
    // Ends three lines: the b object, an empty one, and two carriage returns of which only the
    // last is stripped.
    buffer.append(":2}\r\n\n\r\r\n");
    EXPECT_THAT(drain(buffer), ::testing::ElementsAre(R"({"b":2})", "", "\r"));
}

TEST(LineBuffer, SplitsManyLinesOfOneChunk) {
    LineBuffer buffer;
    buffer.append("one\ntwo\nthree\nrest");
    EXPECT_THAT(drain(buffer), ::testing::ElementsAre("one", "two", "three"));
    buffer.clear();
    buffer.append("\n");
    EXPECT_THAT(drain(buffer), ::testing::ElementsAre(""));  // "rest" went with the clear
}

TEST(LineBuffer, DropsALineOverTheCapOnceAndGoesOn) {
    LineBuffer buffer(8);
    buffer.append("12345678\n");  // at the cap: kept
    buffer.append("123456789");
    EXPECT_THAT(drain(buffer), ::testing::ElementsAre("12345678"));
    // The excess is already known, but the line is reported only when its line feed comes.
    buffer.append("more of the same long line");
    EXPECT_EQ(buffer.next(), std::nullopt);
    buffer.append("end\nok\n");
    EXPECT_THAT(drain(buffer), ::testing::ElementsAre("<overlong>", "ok"));
    buffer.append("0123456789\nafter\n");  // over the cap inside one chunk
    EXPECT_THAT(drain(buffer), ::testing::ElementsAre("<overlong>", "after"));
}

}  // namespace
}  // namespace quarn::automation::mcp
