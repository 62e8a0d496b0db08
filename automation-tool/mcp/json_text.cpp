#include "mcp/json_text.hpp"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(QUARN_PORTABLE_SCANS)
#include <emmintrin.h>
#endif

#include "platform/base/json.hpp"

namespace quarn::automation::mcp {
namespace {

constexpr std::uint64_t ones = 0x0101010101010101;
constexpr std::uint64_t highs = 0x8080808080808080;

std::uint64_t load8(const char* bytes) {
    std::uint64_t x;
    std::memcpy(&x, bytes, sizeof x);
    return x;
}

// Whether some byte of `x` is below `n` (n at most 128). Exact as to whether: a borrow that could
// flag a wrong byte only starts at a byte that is below `n` itself.
constexpr bool any_below(std::uint64_t x, std::uint64_t n) {
    return ((x - ones * n) & ~x & highs) != 0;
}

constexpr bool any_equal(std::uint64_t x, unsigned char c) {
    return any_below(x ^ (ones * c), 1);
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

bool valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (i + 8 <= text.size() && (load8(text.data() + i) & highs) == 0) {
            i += 8;
        } else if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
        } else {
            std::size_t length = sequence_length(text, i);
            if (length == 0) return false;
            i += length;
        }
    }
    return true;
}

bool needs_escape(unsigned char c) {
    return c < 0x20 || c == '"' || c == '\\';
}

// The first byte from `i` on that needs an escape, or the text's size.
std::size_t next_escape(std::string_view text, std::size_t i) {
#if defined(__SSE2__) && !defined(QUARN_PORTABLE_SCANS)
    const __m128i top = _mm_set1_epi8(0x1F), quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    for (; i + 16 <= text.size(); i += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(x, top), top);  // x <= 0x1F, unsigned
        __m128i special = _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)));
        if (int mask = _mm_movemask_epi8(special); mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
#endif
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t x = load8(text.data() + i);
        if (any_below(x, 0x20) || any_equal(x, '"') || any_equal(x, '\\')) break;
    }
    while (i < text.size() && !needs_escape(static_cast<unsigned char>(text[i]))) ++i;
    return i;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    if (!valid_utf8(text)) {
        // The JSON library's replacement of bad bytes is what clients see elsewhere too.
        out += json::string_text(text);
        return;
    }
    static constexpr char hex[] = "0123456789abcdef";
    out.reserve(out.size() + text.size() + text.size() / 8 + 2);
    out += '"';
    for (std::size_t plain = 0;;) {
        std::size_t i = next_escape(text, plain);
        out.append(text, plain, i - plain);
        if (i == text.size()) break;
        auto c = static_cast<unsigned char>(text[i]);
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
    out += '"';
}

}  // namespace quarn::automation::mcp
