/*
 * Walks a JSON line once and leaves a flat list of nodes in the order their values begin: a
 * container comes ahead of what it holds, and a key directly ahead of its value. The read method
 * drives the walk with its own stack of open containers, so deep nesting does not deepen the call
 * stack. The scanning helpers move a shared position past what they accept and return false at the
 * first thing they refuse. Value then answers from the list by hopping over whole subtrees, so it
 * may be used only after read returned true.
 */
#include "history/sessions/json_line.hpp"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>

#include "platform/base/utf8.hpp"

#if defined(__SSE2__) && !defined(QUARN_PORTABLE_SCANS)
#include <emmintrin.h>
#endif

namespace quarn::history::json_line {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t skip_blanks(std::string_view s, std::size_t pos) {
    while (pos < s.size() && is_blank(s[pos])) ++pos;
    return pos;
}

// The vector masks in next_string_stop must test this same set of bytes, or a line could be
// accepted on one build and refused on another.
bool stops_string(unsigned char c) {
    return c == '"' || c == '\\' || c < 0x20;
}

// The first quote, backslash or control byte at or after `pos`: the long texts of a session file
// are passed over sixteen bytes at a time.
std::size_t next_string_stop(std::string_view s, std::size_t pos) {
    const char* data = s.data();
    const std::size_t size = s.size();
#if defined(__SSE2__) && !defined(QUARN_PORTABLE_SCANS)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1F);
    auto stops = [&](std::size_t at) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash));
        // The unsigned minimum with 0x1F equals the byte itself only for bytes up to 0x1F. A
        // signed comparison would take the bytes of non-ASCII text, 0x80 and up, for control
        // characters.
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_min_epu8(bytes, control), bytes));
        return static_cast<unsigned>(_mm_movemask_epi8(hit));
    };
    // A full 32 bytes must be left, so no load reads past the end of the text. Shorter rests go to
    // the 16-byte loop and then to the plain one.
    for (; pos + 32 <= size; pos += 32) {
        unsigned low = stops(pos), high = stops(pos + 16);
        // The second half's mask is placed above the first's, so the lowest set bit is the first
        // stop: low 0 and high 0x0004 give bit 18, hence pos + 18. The test for zero is needed
        // because __builtin_ctz is undefined there.
        if ((low | high) != 0) return pos + static_cast<std::size_t>(__builtin_ctz(low | (high << 16)));
    }
    for (; pos + 16 <= size; pos += 16)
        if (unsigned hit = stops(pos)) return pos + static_cast<std::size_t>(__builtin_ctz(hit));
#endif
    while (pos < size && !stops_string(static_cast<unsigned char>(data[pos]))) ++pos;
    return pos;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of "\uXXXX" at `pos` (the backslash), or -1.
long unit_at(std::string_view s, std::size_t pos) {
    // The length is tested before the bytes are indexed. A position at the very end therefore
    // gives -1, which escape_at relies on when it looks for the second half of a pair.
    if (pos + 6 > s.size() || s[pos] != '\\' || s[pos + 1] != 'u') return -1;
    long unit = 0;
    for (std::size_t i = pos + 2; i < pos + 6; ++i) {
        int digit = hex_value(s[i]);
        if (digit < 0) return -1;
        // The digits of "00e9" run through 0, 0, 14 and end at 233.
        unit = unit * 16 + digit;
    }
    return unit;
}

bool is_high_surrogate(long unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(long unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Checks the escape at `pos` (its backslash) and moves past it.
bool escape_at(std::string_view s, std::size_t& pos) {
    if (pos + 1 >= s.size()) return false;
    switch (s[pos + 1]) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
            pos += 2;
            return true;
        case 'u': break;
        default: return false;
    }
    long unit = unit_at(s, pos);
    if (unit < 0 || is_low_surrogate(unit)) return false;
    pos += 6;
    if (!is_high_surrogate(unit)) return true;
    if (!is_low_surrogate(unit_at(s, pos))) return false;
    pos += 6;
    return true;
}

// Copies the runs between backslashes whole and translates the escapes between them. `raw` must be
// the inside of a string that string_at accepted, since the bytes after a backslash are read here
// without a bounds test.
void decode_into(std::string_view raw, std::string& out) {
    for (std::size_t pos = 0; pos < raw.size();) {
        std::size_t slash = raw.find('\\', pos);
        out.append(raw.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos));
        if (slash == std::string_view::npos) return;
        char kind = raw[slash + 1];
        pos = slash + 2;
        switch (kind) {
            case 'b': out += '\b'; continue;
            case 'f': out += '\f'; continue;
            case 'n': out += '\n'; continue;
            case 'r': out += '\r'; continue;
            case 't': out += '\t'; continue;
            case 'u': break;
            default: out += kind; continue;
        }
        // The pass that read the line checked every escape and every surrogate pair.
        auto unit = static_cast<char32_t>(unit_at(raw, slash));
        pos = slash + 6;
        if (is_high_surrogate(unit)) {
            auto low = static_cast<char32_t>(unit_at(raw, pos));
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            pos += 6;
        }
        utf8::append(out, unit);
    }
}

// Whether the reader gets a finite double out of a number text, as it refuses the others.
bool is_finite_number(std::string_view number) {
    static const locale_t c_numbers = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // strtod_l needs a terminating zero, which a view into the line does not have.
    std::string text(number);
    // "1e309" becomes infinity and fails, while "1e-400" underflows towards zero and passes.
    return std::isfinite(strtod_l(text.c_str(), nullptr, c_numbers));
}

}  // namespace

std::size_t Tape::add(Kind kind, std::size_t begin) {
    std::size_t index = m_nodes.size();
    // For a scalar or a key the next index is already the final `after`; for a container it is
    // provisional until read closes it.
    m_nodes.push_back({kind, false, begin, begin, index + 1});
    return index;
}

bool Tape::string_at(std::size_t& pos) {
    std::size_t begin = ++pos;
    bool escaped = false;
    for (;;) {
        pos = next_string_stop(m_text, pos);
        if (pos >= m_text.size()) return false;
        char c = m_text[pos];
        if (c == '"') break;
        if (c != '\\') return false;  // a control character
        escaped = true;
        if (!escape_at(m_text, pos)) return false;
    }
    // The node is added only once the closing quote is found. Its `end` is that quote's position,
    // so an empty string has `begin` equal to `end`.
    Node& added = m_nodes[add(Kind::string, begin)];
    added.escaped = escaped;
    added.end = pos++;
    return true;
}

bool Tape::number_at(std::size_t& pos) {
    const std::string_view s = m_text;
    std::size_t begin = pos;
    bool exponent = false;
    // At least one digit is required wherever this is called, which refuses "-", "1." and "2e+".
    auto digits = [&] {
        if (pos >= s.size() || !is_digit(s[pos])) return false;
        while (pos < s.size() && is_digit(s[pos])) ++pos;
        return true;
    };
    if (s[pos] == '-') ++pos;
    // A leading zero stands alone: in "01" the number ends after the 0, and read then refuses the
    // 1, which is neither a comma nor a closing bracket.
    if (pos < s.size() && s[pos] == '0') {
        ++pos;
    } else if (!digits()) {
        return false;
    }
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        if (!digits()) return false;
    }
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
        exponent = true;
        ++pos;
        if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) ++pos;
        if (!digits()) return false;
    }
    // Without an exponent only a text of over 308 digits can pass the largest double.
    if ((exponent || pos - begin > 300) && !is_finite_number(s.substr(begin, pos - begin))) return false;
    m_nodes[add(Kind::number, begin)].end = pos;
    return true;
}

bool Tape::scalar_at(std::size_t& pos) {
    char c = m_text[pos];
    if (c == '"') return string_at(pos);
    if (c == '-' || is_digit(c)) return number_at(pos);
    for (std::string_view literal : {"true", "false", "null"})
        if (m_text.substr(pos, literal.size()) == literal) {
            // Only the prefix is compared, so "nullx" passes here and is refused by read at the
            // "x".
            m_nodes[add(Kind::literal, pos)].end = pos + literal.size();
            pos += literal.size();
            return true;
        }
    return false;
}

// The key becomes an ordinary string node; Value::member depends on its value taking the next
// index.
bool Tape::key_at(std::size_t& pos) {
    pos = skip_blanks(m_text, pos);
    if (pos >= m_text.size() || m_text[pos] != '"' || !string_at(pos)) return false;
    pos = skip_blanks(m_text, pos);
    if (pos >= m_text.size() || m_text[pos] != ':') return false;
    ++pos;
    return true;
}

bool Tape::read(std::string_view line) {
    m_text = line;
    m_nodes.clear();
    // A refused line leaves its open containers here, so the stack is emptied along with the
    // nodes.
    m_open.clear();
    const std::string_view s = line;
    std::size_t pos = s.starts_with(byte_order_mark) ? byte_order_mark.size() : 0;
    for (;;) {
        // A value is due at `pos`.
        pos = skip_blanks(s, pos);
        if (pos >= s.size()) return false;
        char c = s[pos];
        if (c == '{' || c == '[') {
            bool object = c == '{';
            // The stack holds indexes and not pointers, because m_nodes moves its storage as it
            // grows.
            m_open.push_back(add(object ? Kind::object : Kind::array, pos));
            pos = skip_blanks(s, pos + 1);
            if (pos >= s.size()) return false;
            if (s[pos] != (object ? '}' : ']')) {
                if (object && !key_at(pos)) return false;
                continue;
            }
            // An empty container is a whole value: it closes below.
        } else if (!scalar_at(pos)) {
            return false;
        }
        // After a value: close what ends here, then the next member or element is due, or the end.
        for (;;) {
            pos = skip_blanks(s, pos);
            // With nothing open the root value is complete and only blanks may follow it, so "1 2"
            // is refused.
            if (m_open.empty()) return pos == s.size();
            if (pos >= s.size()) return false;
            Node& open = m_nodes[m_open.back()];
            // Copied out of the node because key_at below may grow m_nodes, after which `open` no
            // longer refers to anything.
            bool object = open.kind == Kind::object;
            if (s[pos] == (object ? '}' : ']')) {
                open.end = ++pos;
                // In {"a":[1,2]} the nodes are object 0, key 1, array 2 and numbers 3 and 4; both
                // containers close with `after` 5.
                open.after = m_nodes.size();
                m_open.pop_back();
                continue;
            }
            if (s[pos] != ',') return false;
            ++pos;
            if (object && !key_at(pos)) return false;
            // Leads back to where a value is due, so "[1,]" fails there: scalar_at accepts no
            // bracket.
            break;
        }
    }
}

bool Value::is(Kind kind) const {
    return m_tape != nullptr && node().kind == kind;
}

const Node& Value::node() const {
    return m_tape->node(m_index);
}

Value Value::member(std::string_view key) const {
    if (!is_object()) return {};
    Value found;
    for (std::size_t i = m_index + 1; i < node().after;) {
        Value name(m_tape, i);
        if (name.text_is(key)) found = Value(m_tape, i + 1);
        // Jumps over the whole value to the next key, so keys of nested objects are not compared.
        i = m_tape->node(i + 1).after;
    }
    return found;
}

void Value::append_text(std::string& out) const {
    if (!is_string()) return;
    std::string_view raw = m_tape->text().substr(node().begin, node().end - node().begin);
    if (node().escaped)
        decode_into(raw, out);
    else
        out.append(raw);
}

std::string Value::text() const {
    std::string out;
    append_text(out);
    return out;
}

bool Value::text_is(std::string_view expected) const {
    if (!is_string()) return false;
    std::string_view raw = m_tape->text().substr(node().begin, node().end - node().begin);
    if (!node().escaped) return raw == expected;
    return text() == expected;
}

std::uint64_t Value::count() const {
    if (!is(Kind::number)) return 0;
    std::string_view raw = m_tape->text().substr(node().begin, node().end - node().begin);
    // A fraction or an exponent makes a floating-point number, a sign a negative one (or zero).
    if (raw.find_first_of("-.eE") != std::string_view::npos) return 0;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(raw.data(), raw.data() + raw.size(), value);
    // 18446744073709551615 is returned as it is; one more overflows and gives 0, which a caller
    // cannot tell from a written zero.
    return error == std::errc() && end == raw.data() + raw.size() ? value : 0;
}

}  // namespace quarn::history::json_line
