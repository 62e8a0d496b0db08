#include "diagnostics/gateway/commands.hpp"

#include "diagnostics/gateway/selftest.hpp"

namespace quarn::history {

void bind_gateway_commands(shell::CommandHandlers& handlers) {
    shell::bind_row(handlers, "gateway_selftest",
                    [](const shell::CommandArgs& args, const AppHandle&) -> Result<std::string> {
                        return json::dump(to_json(run_gateway_selftest(args.text("adminUrl"), args.text("lang"))));
                    });
}

}  // namespace quarn::history
