#include "platform/base/unicode.hpp"

#include <unicode/uchar.h>

#include "platform/base/utf8.hpp"

namespace quarn::unicode {

bool is_white_space(char32_t code_point) { return u_isUWhiteSpace(static_cast<UChar32>(code_point)); }

std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_white_space(utf8::decode_at(text, next))) break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t probe = start;
        if (!is_white_space(utf8::decode_at(text, probe))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace quarn::unicode
