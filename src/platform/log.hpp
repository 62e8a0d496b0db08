// log.hpp — the app's diagnostic lines on standard error: "[quarn] <area>: <message>".
// One write per line so lines of concurrent threads never interleave. Control characters and line
// separators in the text are written as escapes, so a value from a file or the page can never start a
// line of its own. Callers pass texts that carry no secret; free text from outside goes through the
// redaction routine first.
#pragma once

#include <string>
#include <string_view>

namespace quarn::log {

void line(std::string_view area, std::string_view message);

// "[quarn] " + text, for lines that do not split into an area and a message; the line feed is added.
void tagged(std::string_view text);

// A whole line as given, without the prefix; the line feed is added.
void write_line(std::string_view text);

// `\n`, `\r`, `\t`, `\xNN` for other controls below U+0020 and U+007F, `\u00NN` for C1 controls and
// `\u2028`/`\u2029`; everything else, invalid UTF-8 included, unchanged.
std::string escape_controls(std::string_view text);

}  // namespace quarn::log
