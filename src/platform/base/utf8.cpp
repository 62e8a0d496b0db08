#include "platform/base/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace quarn::utf8 {
namespace {

struct Decoded {
    char32_t code_point;
    std::size_t length;  // bytes consumed; the maximal invalid subpart when !valid
    bool valid;
};

// Unicode's "maximal subpart" rule: the second byte's range depends on the lead byte.
Decoded decode(std::string_view s, std::size_t pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b0 = byte(pos);
    if (b0 < 0x80) return {b0, 1, true};

    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2, cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3, cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return {0xFFFD, 1, false};
    }

    std::size_t len = 1;
    for (std::size_t k = 0; k < need; ++k, ++len) {
        if (pos + len >= s.size()) return {0xFFFD, len, false};
        unsigned char b = byte(pos + len);
        if (b < lo || b > hi) return {0xFFFD, len, false};
        lo = 0x80, hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, len, true};
}

// Past the run of ASCII bytes from `pos`, eight at a time: most texts are mostly ASCII.
std::size_t ascii_run_end(std::string_view s, std::size_t pos) {
    constexpr std::uint64_t high_bits = 0x8080808080808080u;
    for (std::uint64_t word = 0; pos + sizeof word <= s.size(); pos += sizeof word) {
        std::memcpy(&word, s.data() + pos, sizeof word);
        if ((word & high_bits) != 0) break;
    }
    while (pos < s.size() && static_cast<unsigned char>(s[pos]) < 0x80) ++pos;
    return pos;
}

}  // namespace

bool is_valid(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            pos = ascii_run_end(bytes, pos + 1);
            continue;
        }
        Decoded d = decode(bytes, pos);
        if (!d.valid) return false;
        pos += d.length;
    }
    return true;
}

std::string repair(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t run_start = 0;
    for (std::size_t pos = 0; pos < bytes.size();) {
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            pos = ascii_run_end(bytes, pos + 1);
            continue;
        }
        Decoded d = decode(bytes, pos);
        if (d.valid) {
            pos += d.length;
            continue;
        }
        out.append(bytes.substr(run_start, pos - run_start));
        out.append(replacement_character);
        pos += d.length;
        run_start = pos;
    }
    out.append(bytes.substr(run_start));
    return out;
}

std::size_t count_chars(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::size_t prefix_bytes(std::string_view text, std::size_t n) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == n) return i;
            ++seen;
        }
    }
    return text.size();
}

char32_t decode_at(std::string_view bytes, std::size_t& pos) {
    Decoded d = decode(bytes, pos);
    pos += d.length;
    return d.code_point;
}

std::optional<char32_t> decode_one(std::string_view bytes, std::size_t& pos) {
    Decoded d = decode(bytes, pos);
    if (!d.valid) {
        ++pos;
        return std::nullopt;
    }
    pos += d.length;
    return d.code_point;
}

void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace quarn::utf8
