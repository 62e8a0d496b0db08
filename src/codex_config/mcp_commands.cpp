#include "codex_config/mcp_commands.hpp"

#include "codex_config/mcp_servers.hpp"

namespace quarn::codex_config {

void bind_mcp_commands(shell::CommandHandlers& handlers) {
    using shell::CommandArgs;
    shell::bind_row(handlers, "list_mcp_servers", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        json::Record list = json::Record::array();
        for (const auto& server : list_mcp_servers()) list.push_back(server.to_json());
        return json::dump(list);
    });
    shell::bind_row(handlers, "add_mcp_server", [](const CommandArgs& args, const AppHandle&) {
        return shell::null_on_success(add_mcp_server(args.text("name"), args.text("command"), args.text_list("args")));
    });
    shell::bind_row(handlers, "remove_mcp_server", [](const CommandArgs& args, const AppHandle&) {
        return shell::null_on_success(remove_mcp_server(args.text("name")));
    });
}

}  // namespace quarn::codex_config
