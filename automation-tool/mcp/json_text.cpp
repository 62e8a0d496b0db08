#include "mcp/json_text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/base/json.hpp"

namespace quarn::automation::mcp {
namespace {

constexpr std::uint64_t ones = 0x0101010101010101;
constexpr std::uint64_t highs = 0x8080808080808080;

// Whether some byte of `x` is below `n` (n at most 128), for `x` without high bits.
constexpr bool any_below(std::uint64_t x, std::uint64_t n) {
    return ((x - ones * n) & ~x & highs) != 0;
}

constexpr bool any_equal(std::uint64_t x, unsigned char c) {
    return any_below(x ^ (ones * c), 1);
}

// Eight bytes that go out as they are: ASCII, no control, no quote, no backslash.
bool plain_block(const char* bytes) {
    std::uint64_t x;
    std::memcpy(&x, bytes, sizeof x);
    return (x & highs) == 0 && !any_below(x, 0x20) && !any_equal(x, '"') && !any_equal(x, '\\');
}

bool continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at `i` (its first byte at least 0x80), or 0.
std::size_t sequence_length(std::string_view text, std::size_t i) {
    auto at = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
    unsigned char lead = at(0);
    unsigned char second = at(1);
    if (lead >= 0xC2 && lead <= 0xDF) return continuation(second) ? 2 : 0;
    bool second_ok = lead == 0xE0   ? second >= 0xA0 && second <= 0xBF
                     : lead == 0xED ? second >= 0x80 && second <= 0x9F
                     : lead == 0xF0 ? second >= 0x90 && second <= 0xBF
                     : lead == 0xF4 ? second >= 0x80 && second <= 0x8F
                                    : continuation(second);
    if (lead >= 0xE0 && lead <= 0xEF) return second_ok && continuation(at(2)) ? 3 : 0;
    if (lead >= 0xF0 && lead <= 0xF4) return second_ok && continuation(at(2)) && continuation(at(3)) ? 4 : 0;
    return 0;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::size_t start = out.size();
    out.reserve(start + text.size() + text.size() / 8 + 2);
    out += '"';
    std::size_t plain = 0;  // start of the bytes not yet copied
    for (std::size_t i = 0; i < text.size();) {
        if (i + 8 <= text.size() && plain_block(text.data() + i)) {
            i += 8;
            continue;
        }
        // The block holds something to look at: take its bytes one by one.
        for (std::size_t stop = std::min(i + 8, text.size()); i < stop;) {
            auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0x80) {
                std::size_t length = sequence_length(text, i);
                if (length == 0) {
                    // The JSON library's replacement of bad bytes is what clients see elsewhere too.
                    out.resize(start);
                    out += json::string_text(text);
                    return;
                }
                i += length;
                continue;
            }
            if (c >= 0x20 && c != '"' && c != '\\') {
                ++i;
                continue;
            }
            out.append(text, plain, i - plain);
            plain = ++i;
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
    }
    out.append(text, plain, text.size() - plain);
    out += '"';
}

}  // namespace quarn::automation::mcp
