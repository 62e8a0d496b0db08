#include "platform/base/launch_args.hpp"

#include <mutex>

#include "platform/base/utf8.hpp"

namespace quarn {
namespace {

// The list is written before threads start; the lock only keeps a test that sets it late honest.
std::mutex g_mutex;
std::vector<std::string> g_args;

}  // namespace

void set_launch_args(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        if (argv[i] != nullptr) args.emplace_back(argv[i]);
    set_launch_args(std::move(args));
}

void set_launch_args(std::vector<std::string> args) {
    std::lock_guard lock(g_mutex);
    g_args = std::move(args);
}

std::vector<std::string> launch_args() {
    std::lock_guard lock(g_mutex);
    return g_args;
}

std::optional<std::string> launch_argument(std::string_view prefix) {
    for (const std::string& arg : launch_args()) {
        if (!utf8::is_valid(arg)) continue;
        if (std::string_view(arg).starts_with(prefix)) return arg.substr(prefix.size());
    }
    return std::nullopt;
}

}  // namespace quarn
