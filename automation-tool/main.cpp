// quarn-automation: edits the Codex desktop app's scheduled automations, as a command line or as an
// MCP server on standard input and output ("mcp").
#include "cli/commands.hpp"
#include "platform/base/launch_args.hpp"
#include "platform/base/signals.hpp"

int main(int argc, char** argv) {
    quarn::ignore_sigpipe();
    quarn::set_launch_args(argc, argv);
    return quarn::automation::cli::run(quarn::launch_args());
}
