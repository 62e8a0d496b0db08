#include "diagnostics/model_test/commands.hpp"

#include "diagnostics/model_test/model_test.hpp"
#include "fixtures/models_interaction.hpp"

namespace quarn::history {
namespace {

using shell::CommandArgs;

void receipt_once_started(const CommandArgs& args, std::chrono::steady_clock::time_point called) {
    if (!models_interaction_acceptance_mode()) return;
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - called);
    record_models_interaction_event("probe-command-returned", args.text("model"),
                                    static_cast<std::uint64_t>(elapsed.count()), "dispatch=returned");
}

}  // namespace

void bind_model_test_commands(shell::CommandHandlers& handlers) {
    shell::bind_row(handlers, "test_model", [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
        return json::dump(to_json(run_model_test(args.text("adminUrl"), args.text("model"))));
    });
    shell::bind_started_row(handlers, "test_model", receipt_once_started);
}

}  // namespace quarn::history
