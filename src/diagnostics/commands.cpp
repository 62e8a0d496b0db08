#include "diagnostics/commands.hpp"

#include "diagnostics/bundle.hpp"

namespace quarn::history {

void bind_diagnostic_commands(shell::CommandHandlers& handlers) {
    shell::bind_row(handlers, "diagnostic_bundle",
                    [](const shell::CommandArgs& args, const AppHandle&) -> Result<std::string> {
                        return json::string_text(build_diagnostic_bundle(args.text("adminUrl"), args.text("lang")));
                    });
}

}  // namespace quarn::history
