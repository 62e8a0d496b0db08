#include "mcp/json_text.hpp"

#include <array>

#include "platform/base/json.hpp"
#include "platform/base/utf8.hpp"

namespace quarn::automation::mcp {

void append_json_string(std::string& out, std::string_view text) {
    if (!utf8::is_valid(text)) {
        out += json::string_text(text);
        return;
    }
    static constexpr char hex[] = "0123456789abcdef";
    static constexpr auto escaped = [] {
        std::array<bool, 256> table{};
        for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = true;
        table['"'] = table['\\'] = true;
        return table;
    }();
    out.reserve(out.size() + text.size() + text.size() / 8 + 2);
    out += '"';
    std::size_t plain = 0;  // start of the bytes not yet copied
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (!escaped[c]) continue;
        out.append(text, plain, i - plain);
        plain = i + 1;
        out += '\\';
        switch (c) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '\b':
                out += 'b';
                break;
            case '\f':
                out += 'f';
                break;
            case '\n':
                out += 'n';
                break;
            case '\r':
                out += 'r';
                break;
            case '\t':
                out += 't';
                break;
            default:
                out += "u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
        }
    }
    out.append(text, plain, text.size() - plain);
    out += '"';
}

}  // namespace quarn::automation::mcp
