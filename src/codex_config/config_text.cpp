#include "codex_config/config_text.hpp"

#include "platform/base/unicode.hpp"
#include "platform/base/utf8.hpp"

namespace quarn::codex_config {

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        std::size_t end = lf > start && text[lf - 1] == '\r' ? lf - 1 : lf;
        lines.push_back(text.substr(start, end - start));
        start = lf + 1;
    }
    return lines;
}

std::string join_lines(const std::vector<std::string_view>& lines) {
    std::size_t size = lines.size();
    for (auto line : lines) size += line.size();
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

std::string_view trimmed(std::string_view text) {
    return unicode::trim(text);
}

std::string_view trimmed_start(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto byte = static_cast<unsigned char>(text[begin]);
        if (byte < 0x80) {
            if (!unicode::is_ascii_white_space(byte)) break;
            ++begin;
            continue;
        }
        std::size_t next = begin;
        auto decoded = utf8::decode_one(text, next);
        if (!decoded || !unicode::is_white_space(*decoded)) break;
        begin = next;
    }
    return text.substr(begin);
}

}  // namespace quarn::codex_config
