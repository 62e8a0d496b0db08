#include "platform/base/quote.hpp"

#include "platform/base/unicode.hpp"
#include "platform/base/utf8.hpp"

namespace quarn {
namespace {

constexpr char hex_digits[] = "0123456789abcdef";

void append_hex(std::string& out, char32_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(hex_digits[(value >> shift) & 0xF]);
}

}  // namespace

std::string quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t at = pos;
        auto decoded = utf8::decode_one(text, pos);
        if (!decoded) {
            out += "\\x";
            append_hex(out, static_cast<unsigned char>(text[at]), 2);
            continue;
        }
        char32_t cp = *decoded;
        if (cp == '"' || cp == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(cp));
            continue;
        }
        if (unicode::is_printable(cp)) {
            out.append(text.substr(at, pos - at));
            continue;
        }
        switch (cp) {
            case '\a':
                out += "\\a";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\v':
                out += "\\v";
                break;
            default:
                if (cp < 0x20 || cp == 0x7F) {
                    out += "\\x";
                    append_hex(out, cp, 2);
                } else if (cp < 0x10000) {
                    out += "\\u";
                    append_hex(out, cp, 4);
                } else {
                    out += "\\U";
                    append_hex(out, cp, 8);
                }
        }
    }
    out.push_back('"');
    return out;
}

}  // namespace quarn
