#include "diagnostics/system_tools.hpp"

#include <chrono>
#include <vector>

#include "platform/base/unicode.hpp"
#include "platform/base/utf8.hpp"
#include "platform/process.hpp"

namespace quarn::history {
namespace {

// Both tools answer at once; a hung one must not hold the bundle.
constexpr std::chrono::milliseconds tool_timeout{10'000};

std::optional<std::string> tool_output(std::vector<std::string> argv) {
    auto ran = process::run({.argv = std::move(argv), .timeout = tool_timeout});
    if (!ran) return std::nullopt;
    return utf8::repair(ran->out);
}

}  // namespace

std::string macos_product_version() {
    auto out = tool_output({"sw_vers", "-productVersion"});
    return out ? std::string(unicode::trim(*out)) : std::string();
}

std::optional<std::string> scutil_proxy_output() {
    return tool_output({"scutil", "--proxy"});
}

}  // namespace quarn::history
