// scan.hpp — byte-level scanning helpers shared by the redaction passes (private to this library).
// Every finder is one left-to-right scan without backtracking, so the whole routine stays linear in
// the length of the text.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/ascii.hpp"

namespace quarn::history::scan {

inline constexpr std::size_t npos = std::string_view::npos;

inline char lower(char c) {
    return ascii_lower(c);
}
inline bool is_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
inline bool is_base64url(char c) {
    return is_alnum(c) || c == '-' || c == '_';
}
inline bool is_quote(char c) {
    return c == '"' || c == '\'';
}
inline bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Whether `lower_needle` (ASCII lower case) stands at `pos`, folding A-Z only.
inline bool matches_at(std::string_view text, std::size_t pos, std::string_view lower_needle) {
    if (pos > text.size() || text.size() - pos < lower_needle.size()) return false;
    for (std::size_t i = 0; i < lower_needle.size(); ++i)
        if (lower(text[pos + i]) != lower_needle[i]) return false;
    return true;
}

// The next position at or after `from` of any of a few bytes, for a scan whose `from` never
// decreases: a block of bytes is tested at once, and the last stretch known to hold none is remembered,
// so a whole scan reads the text once however often the bytes occur.
class ByteSearch {
public:
    ByteSearch(std::string_view text, std::string_view bytes);
    std::size_t next(std::size_t from);

private:
    bool wanted(char c) const;
    template <std::size_t count>
    std::size_t blocks_without(std::size_t pos) const;

    static constexpr std::size_t max_bytes = 8;
    std::string_view m_text;
    char m_bytes[max_bytes] = {};
    std::size_t m_count = 0;
    // Only letters given in both cases: tested once, folded to lower case.
    bool m_folded = false;
    std::size_t m_scanned_from = 0;
    std::size_t m_hit = 0;
};

// What text.find(needle, from) gives, for a needle of two bytes or more whose first two bytes seldom
// stand together even where each alone is common (":" and "/" of "://" in a time-stamped log).
std::size_t find(std::string_view text, std::string_view needle, std::size_t from);

std::size_t white_space_outside_ascii(std::string_view text, std::size_t pos);

// Bytes of the Unicode White_Space character at `pos`, 0 when there is none.
inline std::size_t white_space_at(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return 0;
    auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) return byte == ' ' || (byte >= '\t' && byte <= '\r') ? 1 : 0;
    return white_space_outside_ascii(text, pos);
}
std::size_t skip_white_space(std::string_view text, std::size_t pos);
std::size_t skip_blanks(std::string_view text, std::size_t pos);

// "<redacted>" at `pos`, in any ASCII case: a value some pass already replaced.
inline bool marker_at(std::string_view text, std::size_t pos) {
    return matches_at(text, pos, "<redacted>");
}

// Which characters end an unquoted value.
enum class ValueEnd {
    bearer,      // white space, quotes, ")", ",", ";"
    parameter,   // as bearer, and "&"
    assignment,  // as parameter, and "}", "]"
    address,     // white space, quotes, ")", ",", "]"
};
namespace detail {
// One bit per kind of value end for every byte: the test runs on every byte of every value.
inline constexpr auto value_ends = [] {
    struct Table {
        unsigned char bits[256] = {};
    } table;
    auto set = [&](char c, std::initializer_list<ValueEnd> ends) {
        for (ValueEnd end : ends) table.bits[static_cast<unsigned char>(c)] |= 1u << static_cast<unsigned>(end);
    };
    for (char c : {'"', '\'', ')', ','})
        set(c, {ValueEnd::bearer, ValueEnd::parameter, ValueEnd::assignment, ValueEnd::address});
    set(';', {ValueEnd::bearer, ValueEnd::parameter, ValueEnd::assignment});
    set('&', {ValueEnd::parameter, ValueEnd::assignment});
    set('}', {ValueEnd::assignment});
    set(']', {ValueEnd::assignment, ValueEnd::address});
    return table;
}();
}  // namespace detail

inline bool ends_value(char c, ValueEnd ends) {
    return (detail::value_ends.bits[static_cast<unsigned char>(c)] >> static_cast<unsigned>(ends) & 1u) != 0;
}
std::size_t value_end(std::string_view text, std::size_t pos, ValueEnd ends);

// A quoted value at `pos`: an opening quote, possibly escaped (\" inside a JSON string), and its content
// up to the matching close at the same escape level, or to the end of the text when it never closes.
struct Quoted {
    std::size_t content_begin = 0;
    std::size_t content_end = 0;
    std::size_t after = 0;  // just past the closing quote
};
bool quoted_at(std::string_view text, std::size_t pos, Quoted& quoted);

// "http://" or "https://" at `pos`, matched exactly in lower case.
bool web_address_at(std::string_view text, std::size_t pos);

// A range of bytes to replace by the value marker; empty ranges insert it.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Replaces every range of `ranges` (sorted, apart) by `with`, in the text's own buffer: no second copy of
// a large text. Parts that move right are moved from the back, parts that move left from the front.
void splice_in_place(std::string& text, std::span<const Span> ranges, std::string_view with);

// CR and LF become spaces.
void replace_line_breaks(std::string& text);

// The first `max_chars` characters of a text assembled piece by piece, counted as utf8::prefix_bytes
// counts them: once it is known, the rest need not be built.
class Prefix {
public:
    explicit Prefix(std::size_t max_chars) : m_left(max_chars) {}
    // False once the prefix is complete: nothing appended later would show.
    bool append(std::string_view piece);
    bool complete() const { return m_complete; }
    std::string take() { return std::move(m_text); }

private:
    std::string m_text;
    std::size_t m_left;
    bool m_complete = false;
};

}  // namespace quarn::history::scan
