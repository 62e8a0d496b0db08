/*
 * Small text primitives under the finders: looking for several bytes at once, skipping white
 * space, deciding where a value or a quoted string ends, and collecting replacements. Positions
 * are byte offsets into the text. Splicer copies the untouched stretches between replacements and
 * swaps in the result once, at the end.
 */
#include "history/text/scan.hpp"

#include <algorithm>

#include "platform/base/unicode.hpp"
#include "platform/base/utf8.hpp"

namespace quarn::history::scan {

ByteSearch::ByteSearch(std::string_view text, std::string_view bytes) : m_text(text), m_bytes(bytes) {
    for (std::size_t i = 0; i < bytes.size() && i < max_bytes; ++i) m_next[i] = text.find(bytes[i]);
}

// Each byte keeps its next known position, and only those left behind by `from` are searched
// again; npos is never below `from`, so a byte that has run out costs no further search. Callers
// must not go backwards: a smaller `from` could miss occurrences already passed.
std::size_t ByteSearch::next(std::size_t from) {
    std::size_t best = npos;
    for (std::size_t i = 0; i < m_bytes.size() && i < max_bytes; ++i) {
        if (m_next[i] < from) m_next[i] = m_text.find(m_bytes[i], from);
        best = std::min(best, m_next[i]);
    }
    return best;
}

std::size_t white_space_outside_ascii(std::string_view text, std::size_t pos) {
    std::size_t next = pos;
    // decode_at moves `next` past the code point, so the difference is its length in bytes.
    char32_t code_point = utf8::decode_at(text, next);
    return unicode::is_white_space(code_point) ? next - pos : 0;
}

std::size_t skip_white_space(std::string_view text, std::size_t pos) {
    while (std::size_t length = white_space_at(text, pos)) pos += length;
    return pos;
}

std::size_t skip_blanks(std::string_view text, std::size_t pos) {
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    return pos;
}

bool ends_value(char c, ValueEnd ends) {
    switch (c) {
        case '"':
        case '\'':
        case ')':
        case ',':
            return true;
        case ';':
            return ends != ValueEnd::address;
        // In "a=1&b=2" the ampersand ends a parameter or assignment value, while a bearer
        // credential or an address runs on through it.
        case '&':
            return ends == ValueEnd::parameter || ends == ValueEnd::assignment;
        case '}':
            return ends == ValueEnd::assignment;
        case ']':
            return ends == ValueEnd::assignment || ends == ValueEnd::address;
        default:
            return false;
    }
}

std::size_t value_end(std::string_view text, std::size_t pos, ValueEnd ends) {
    while (pos < text.size()) {
        if (ends_value(text[pos], ends) || white_space_at(text, pos) != 0) return pos;
        ++pos;
    }
    return pos;
}

bool quoted_at(std::string_view text, std::size_t pos, Quoted& quoted) {
    std::size_t escapes = 0;
    while (pos + escapes < text.size() && text[pos + escapes] == '\\') ++escapes;
    std::size_t open = pos + escapes;
    // Deeper escape levels than JSON inside JSON inside JSON do not occur; capping them keeps the search
    // for the close linear (each level and quote kind searches disjoint stretches).
    if (escapes > 3 || open >= text.size() || !is_quote(text[open])) return false;
    char quote = text[open];
    std::size_t begin = open + 1;
    for (std::size_t i = text.find(quote, begin); i != npos; i = text.find(quote, i + 1)) {
        std::size_t backslashes = 0;
        while (i - backslashes > begin && text[i - backslashes - 1] == '\\') ++backslashes;
        // Unescaped opening quote: a quote after an even run of backslashes closes. Escaped opening
        // quote (\"): the close carries the same escape.
        bool closes = escapes == 0 ? backslashes % 2 == 0 : backslashes == escapes;
        if (!closes) continue;
        // For \"a\" read from 0 the closing quote is at 4, the content is 2 to 3 and `after` is 5:
        // the closing escape is not content.
        quoted = {.content_begin = begin, .content_end = escapes == 0 ? i : i - escapes, .after = i + 1};
        return true;
    }
    // No close found: everything up to the end counts as content, so a quoted secret that was cut
    // off is still covered.
    quoted = {.content_begin = begin, .content_end = text.size(), .after = text.size()};
    return true;
}

bool web_address_at(std::string_view text, std::size_t pos) {
    std::string_view rest = text.substr(pos);
    return rest.starts_with("http://") || rest.starts_with("https://");
}

// Calls must come in ascending order without overlap: a `begin` below m_copied would wrap the
// length and copy the whole rest.
void Splicer::replace(std::size_t begin, std::size_t end, std::string_view with) {
    if (!m_changed) {
        m_out.reserve(m_in.size() + 64);
        m_changed = true;
    }
    m_out.append(m_in.substr(m_copied, begin - m_copied));
    m_out.append(with);
    m_copied = end;
}

// The tail is appended before `text` is overwritten. m_copied and m_changed are not reset, so a
// splicer serves one finish.
void Splicer::finish(std::string& text) {
    if (!m_changed) return;
    m_out.append(m_in.substr(m_copied));
    text = std::move(m_out);
}

}  // namespace quarn::history::scan
