// commands.hpp — the model-test row of the command table.
#pragma once

#include "commands/dispatcher.hpp"

namespace quarn::history {

// test_model: the test on its own thread, its result broadcast as "model-test-done"; in the
// models-interaction fixture mode the call itself leaves a "probe-command-returned" receipt.
void bind_model_test_commands(shell::CommandHandlers& handlers);

}  // namespace quarn::history
