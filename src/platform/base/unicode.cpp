#include "platform/base/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <vector>

#include "platform/base/utf8.hpp"

namespace quarn::unicode {

bool is_white_space(char32_t code_point) {
    return u_isUWhiteSpace(static_cast<UChar32>(code_point));
}

bool is_alphanumeric(char32_t code_point) {
    auto c = static_cast<UChar32>(code_point);
    if (u_isUAlphabetic(c)) return true;
    auto category = u_charType(c);
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

namespace {

// The code point that ends at `end`, and where it starts; an ill-formed last byte stands alone.
char32_t decode_last(std::string_view text, std::size_t begin, std::size_t end, std::size_t& start) {
    start = end - 1;
    std::size_t limit = end - begin > 4 ? end - 4 : begin;
    while (start > limit && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t pos = start;
    auto decoded = utf8::decode_one(text.substr(0, end), pos);
    if (decoded && pos == end) return *decoded;
    start = end - 1;
    return 0xFFFD;
}

}  // namespace

std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto byte = static_cast<unsigned char>(text[begin]);
        if (byte < 0x80) {
            if (!is_ascii_white_space(byte)) break;
            ++begin;
            continue;
        }
        std::size_t next = begin;
        auto decoded = utf8::decode_one(text, next);
        if (!decoded || !is_white_space(*decoded)) break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        auto byte = static_cast<unsigned char>(text[end - 1]);
        if (byte < 0x80) {
            if (!is_ascii_white_space(byte)) break;
            --end;
            continue;
        }
        std::size_t start = end;
        if (!is_white_space(decode_last(text, begin, end, start))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string to_upper(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        auto decoded = utf8::decode_one(text, pos);
        char32_t cp = decoded ? static_cast<char32_t>(u_toupper(static_cast<UChar32>(*decoded))) : 0xFFFD;
        utf8::append(out, cp);
    }
    return out;
}

std::string to_lower(std::string_view text) {
    std::string valid = utf8::repair(text);
    if (valid.empty()) return valid;
    UErrorCode status = U_ZERO_ERROR;
    int32_t wide_length = 0;
    u_strFromUTF8(nullptr, 0, &wide_length, valid.data(), static_cast<int32_t>(valid.size()), &status);
    std::vector<UChar> wide(static_cast<std::size_t>(wide_length) + 1);
    status = U_ZERO_ERROR;
    u_strFromUTF8(wide.data(), static_cast<int32_t>(wide.size()), &wide_length, valid.data(),
                  static_cast<int32_t>(valid.size()), &status);
    // Full mappings can grow a text (one code unit to three at most).
    std::vector<UChar> lower(wide.size() * 3 + 1);
    status = U_ZERO_ERROR;
    int32_t lower_length =
        u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), wide.data(), wide_length, "", &status);
    if (U_FAILURE(status)) return valid;
    std::string out;
    int32_t out_length = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(nullptr, 0, &out_length, lower.data(), lower_length, &status);
    out.resize(static_cast<std::size_t>(out_length));
    status = U_ZERO_ERROR;
    // Exactly the length asked for: ICU leaves out the terminator and warns, which is no failure.
    u_strToUTF8(out.data(), out_length, &out_length, lower.data(), lower_length, &status);
    return U_FAILURE(status) ? valid : out;
}

bool is_printable(char32_t code_point) {
    if (code_point < 0x80) return code_point >= 0x20 && code_point < 0x7F;
    constexpr uint32_t printable = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK;
    return (U_GET_GC_MASK(static_cast<UChar32>(code_point)) & printable) != 0;
}

}  // namespace quarn::unicode
