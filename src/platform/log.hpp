// log.hpp — the app's diagnostic lines on standard error: "[quarn] <area>: <message>".
// One write per line so lines of concurrent threads never interleave. Callers pass texts that carry
// no secret; free text from outside goes through the redaction routine first.
#pragma once

#include <string_view>

namespace quarn::log {

void line(std::string_view area, std::string_view message);

// "[quarn] " + text, for lines that do not split into an area and a message; the line feed is added.
void tagged(std::string_view text);

// A whole line as given, without the prefix; the line feed is added.
void write_line(std::string_view text);

}  // namespace quarn::log
