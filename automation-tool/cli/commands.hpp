// commands.hpp — the command line: picks the sub-command, parses its flags, runs one store operation
// and prints one result. Results go to standard output, every failure and usage text to standard
// error; failed writes of either are ignored.
#pragma once

#include <string>
#include <vector>

namespace quarn::automation::cli {

// `args` follow the program path. Gives the exit status: 0 success or help, 1 a refused or failed
// command (or a serving error under "mcp"), 2 malformed flags.
int run(const std::vector<std::string>& args);

}  // namespace quarn::automation::cli
