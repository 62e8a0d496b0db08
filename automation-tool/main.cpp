// quarn-automation: edits the Codex desktop app's scheduled automations, as a command line or as an
// MCP server on standard input and output ("mcp").
#include <string>
#include <vector>

#include "cli/commands.hpp"
#include "platform/base/signals.hpp"

int main(int argc, char** argv) {
    quarn::ignore_sigpipe();
    // argc is 0 when the program was started with no argument list at all.
    std::vector<std::string> args;
    if (argc > 1) args.assign(argv + 1, argv + argc);
    return quarn::automation::cli::run(args);
}
