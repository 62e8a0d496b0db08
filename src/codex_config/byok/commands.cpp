#include "codex_config/byok/commands.hpp"

#include <fmt/format.h>

#include "codex_config/byok/byok_apply.hpp"
#include "codex_config/byok/channel_store.hpp"
#include "platform/base/json.hpp"

namespace quarn::codex_config {
using shell::CommandArgs;
namespace {

// The same rejection the argument reader gives for a key it cannot read.
Result<std::vector<ByokChannel>> channels_argument(const CommandArgs& args, std::string_view command) {
    auto channels = read_byok_channels(args.json_value("channels"));
    if (!channels) return fail(fmt::format("invalid args `channels` for command `{}`: {}", command, channels.error()));
    return channels;
}

Result<std::string> list_text(const Result<std::vector<ByokChannel>>& channels) {
    if (!channels) return fail(channels.error());
    return json::dump(channels_json(*channels));
}

Result<std::string> result_text(const Result<ApplyResult>& applied) {
    if (!applied) return fail(applied.error());
    return json::dump(applied->to_json());
}

}  // namespace

void bind_byok_commands(shell::CommandHandlers& handlers) {
    shell::bind_row(handlers, "list_byok_channels", [](const CommandArgs& args, const AppHandle&) {
        return list_text(list_byok_channels(args.text("plan")));
    });
    shell::bind_row(handlers, "save_byok_channels",
                    [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
                        auto channels = TRY(channels_argument(args, "save_byok_channels"));
                        return list_text(save_byok_channels(std::move(channels), args.text("plan")));
                    });
    shell::bind_row(handlers, "apply_byok_channels",
                    [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
                        auto channels = TRY(channels_argument(args, "apply_byok_channels"));
                        return result_text(apply_byok_channels(std::move(channels), args.text("plan")));
                    });
    shell::bind_row(handlers, "apply_byok_config", [](const CommandArgs& args, const AppHandle&) {
        return result_text(
            apply_byok_config(args.text("baseUrl"), args.text("apiKey"), args.text_list("models"), args.text("plan")));
    });
}

}  // namespace quarn::codex_config
