// launch_args.hpp — the arguments the process was started with, after the program name.
// Kept as the raw bytes the system gave; readers decide what to do with arguments that are not text.
// Set once by main before any thread starts, read from anywhere afterwards.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// argv[1..argc); argv[0] is the program name and is left out.
void set_launch_args(int argc, const char* const* argv);
// Tests set the list directly (the program name already left out).
void set_launch_args(std::vector<std::string> args);

std::vector<std::string> launch_args();

// What follows `prefix` in the first argument that is valid UTF-8 and begins with it; arguments that are
// not valid UTF-8 are skipped. Only that first match counts, even when its value is empty or unusable.
std::optional<std::string> launch_argument(std::string_view prefix);

}  // namespace quarn
