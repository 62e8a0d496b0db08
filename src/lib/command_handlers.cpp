#include "lib/command_handlers.hpp"

namespace quarn::lib {

shell::CommandHandlers app_command_handlers() {
    shell::CommandHandlers handlers = shell::builtin_handlers();
    return handlers;
}

}  // namespace quarn::lib
