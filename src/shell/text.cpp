#include "shell/text.hpp"

#include "platform/base/utf8.hpp"

namespace quarn::shell {

std::string truncate_chars(std::string_view text, std::size_t max_chars) {
    std::size_t cut = utf8::prefix_bytes(text, max_chars);
    if (cut == text.size()) return std::string(text);
    std::string out(text.substr(0, cut));
    out.append(truncation_marker);
    return out;
}

}  // namespace quarn::shell
