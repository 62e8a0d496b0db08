/*
 * Byte-level scanning and in-place editing of a text: finding bytes and substrings, measuring
 * white space, values and quoted strings, and replacing ranges without a second full copy. Where
 * SSE2 is available, the searches and the line-break pass take blocks of sixteen bytes and leave
 * the rest to a plain loop or to the library's find; both routes must give the same answer.
 * Positions are byte offsets, and npos means not found. Only ByteSearch and Prefix carry state
 * from call to call.
 */
#include "text/scan.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__) && !defined(QUARN_PORTABLE_SCANS)
#include <emmintrin.h>
#endif

#include "platform/base/unicode.hpp"
#include "platform/base/utf8.hpp"

namespace quarn::history::scan {

namespace {

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

ByteSearch::ByteSearch(std::string_view text, std::string_view bytes) : m_text(text), m_hit(npos) {
    bytes = bytes.substr(0, max_bytes);
    // Folding is used only when every byte is a letter present in both cases: "sS" is searched as
    // the single byte 's', while ":=" is compared exactly. Setting bit 0x20 turns no other byte
    // into a lower-case letter, so a folded search finds nothing extra.
    m_folded = !bytes.empty() && std::ranges::all_of(bytes, [&](char c) {
        return is_letter(c) && bytes.find(static_cast<char>(c ^ 0x20)) != npos;
    });
    for (char c : bytes) {
        char byte = m_folded ? lower(c) : c;
        if (std::find(m_bytes, m_bytes + m_count, byte) == m_bytes + m_count) m_bytes[m_count++] = byte;
    }
    // No scan has run yet: with npos here, the first call of next() with a real position cannot
    // take m_hit for a known answer.
    m_scanned_from = npos;
}

// The one-byte counterpart of the block compare; it must fold the same way, or hits would depend
// on where a block ends.
bool ByteSearch::wanted(char c) const {
    char byte = m_folded ? lower(c) : c;
    return std::find(m_bytes, m_bytes + m_count, byte) != m_bytes + m_count;
}

#if defined(__SSE2__) && !defined(QUARN_PORTABLE_SCANS)
// Sixteen bytes at a time, every wanted byte compared at once: the first position of a wanted byte,
// or the start of the last stretch shorter than a block.
template <std::size_t count>
std::size_t ByteSearch::blocks_without(std::size_t pos) const {
    __m128i wanted_bytes[count];
    // Unused slots repeat the first byte, so a set smaller than `count` matches nothing it should
    // not.
    for (std::size_t i = 0; i < count; ++i) wanted_bytes[i] = _mm_set1_epi8(m_bytes[i < m_count ? i : 0]);
    const __m128i fold = _mm_set1_epi8(m_folded ? 0x20 : 0);
    // The remaining length is compared, not pos + 16 with the size, so that a large pos cannot
    // wrap around.
    for (; pos < m_text.size() && m_text.size() - pos >= 16; pos += 16) {
        __m128i block = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m_text.data() + pos)), fold);
        __m128i found = _mm_cmpeq_epi8(block, wanted_bytes[0]);
        for (std::size_t i = 1; i < count; ++i) found = _mm_or_si128(found, _mm_cmpeq_epi8(block, wanted_bytes[i]));
        if (int mask = _mm_movemask_epi8(found); mask != 0)
            return pos + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
    }
    return pos;
}
#endif

std::size_t ByteSearch::next(std::size_t from) {
    // Nothing wanted lies between the last scan's start and its hit, so any position in that
    // stretch has the same answer. After a scan from 10 that hit 40, next(25) returns 40 at once
    // and next(41) scans again. A miss answers every later position too.
    if (m_scanned_from <= from && from <= m_hit) return m_hit;
    m_scanned_from = from;
    std::size_t pos = from;
#if defined(__SSE2__) && !defined(QUARN_PORTABLE_SCANS)
    switch (m_count) {
        case 0:
            return m_hit = npos;
        case 1:
            pos = blocks_without<1>(pos);
            break;
        case 2:
            pos = blocks_without<2>(pos);
            break;
        case 3:
            pos = blocks_without<3>(pos);
            break;
        default:
            pos = blocks_without<max_bytes>(pos);
            break;
    }
    // Without a hit the block loop stops with fewer than 16 bytes left, so a stop with more left
    // is a hit. A hit nearer the end is confirmed by the loop below on its first byte.
    if (pos < m_text.size() && m_text.size() - pos >= 16) return m_hit = pos;
#endif
    for (; pos < m_text.size(); ++pos)
        if (wanted(m_text[pos])) return m_hit = pos;
    return m_hit = npos;
}

std::size_t find(std::string_view text, std::string_view needle, std::size_t from) {
    std::size_t pos = from;
#if defined(__SSE2__) && !defined(QUARN_PORTABLE_SCANS)
    if (needle.size() >= 2) {
        const __m128i first = _mm_set1_epi8(needle[0]);
        const __m128i second = _mm_set1_epi8(needle[1]);
        // Seventeen bytes, because the second load starts one byte later. Comparing the first two
        // needle bytes together leaves few candidates for the full check.
        for (; pos < text.size() && text.size() - pos >= 17; pos += 16) {
            const char* at = text.data() + pos;
            __m128i pairs =
                _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), first),
                              _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1)), second));
            // Candidates come lowest bit first, and mask & (mask - 1) drops the one just tried, so
            // the earliest match is returned.
            for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(pairs)); mask != 0; mask &= mask - 1) {
                std::size_t hit = pos + static_cast<std::size_t>(std::countr_zero(mask));
                if (text.substr(hit).starts_with(needle)) return hit;
            }
        }
    }
#endif
    return text.find(needle, pos);
}

// Returns the character's length in bytes, or 0 when it is not white space, so callers can add it
// to their position.
std::size_t white_space_outside_ascii(std::string_view text, std::size_t pos) {
    std::size_t next = pos;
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

std::size_t value_end(std::string_view text, std::size_t pos, ValueEnd ends) {
    while (pos < text.size()) {
        if (ends_value(text[pos], ends) || white_space_at(text, pos) != 0) return pos;
        ++pos;
    }
    return pos;
}

// With the text \"a\" there is one escape, the content is [2, 3) and `after` is 5: the closing
// backslash belongs to neither content nor rest. A quote that never closes takes everything up to
// the end of the text and still returns true.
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
        quoted = {.content_begin = begin, .content_end = escapes == 0 ? i : i - escapes, .after = i + 1};
        return true;
    }
    quoted = {.content_begin = begin, .content_end = text.size(), .after = text.size()};
    return true;
}

// Matches lower-case schemes only; `pos` must not exceed the text's size, or substr throws.
bool web_address_at(std::string_view text, std::size_t pos) {
    std::string_view rest = text.substr(pos);
    return rest.starts_with("http://") || rest.starts_with("https://");
}

// The ranges must be sorted and must not overlap, as each kept part runs from one range's end to
// the next one's begin. With a 10-byte marker, ranges of 4 and 30 bytes change the length by +6
// and -20: the text after the first moves right by 6, the text after the second left by 14.
void splice_in_place(std::string& text, std::span<const Span> ranges, std::string_view with) {
    const auto marker = static_cast<std::ptrdiff_t>(with.size());
    const std::size_t old_size = text.size();
    auto change = [&](std::size_t k) { return marker - static_cast<std::ptrdiff_t>(ranges[k].end - ranges[k].begin); };
    std::ptrdiff_t total = 0;
    for (std::size_t k = 0; k < ranges.size(); ++k) total += change(k);
    // Growth comes before the data pointer is taken, since resize may move the buffer.
    if (total > 0) text.resize(old_size + static_cast<std::size_t>(total));
    char* data = text.data();
    // Range k and the kept part after it, whose bytes move by `shift` (the change of ranges 0..k). The
    // kept part goes first: when it moves right, the replacement lands where it was.
    auto place = [&](std::size_t k, std::ptrdiff_t shift) {
        std::size_t from = ranges[k].end;
        std::size_t to = k + 1 < ranges.size() ? ranges[k + 1].begin : old_size;
        auto at = [&](std::size_t pos) { return data + static_cast<std::ptrdiff_t>(pos) + shift; };
        std::memmove(at(from), data + from, to - from);
        std::memcpy(at(from) - marker, with.data(), with.size());
    };
    // Runs of parts that move right are placed from their last part back (each lands on bytes of the
    // parts after it, already placed), then the parts that move left or stay from the front; a part
    // moving right never reaches the next part moving left, whose range is longer than the shift.
    std::ptrdiff_t shift = 0;
    for (std::size_t k = 0; k < ranges.size();) {
        std::size_t right_end = k;
        std::ptrdiff_t right_shift = shift;
        while (right_end < ranges.size() && right_shift + change(right_end) > 0) right_shift += change(right_end++);
        std::ptrdiff_t back = right_shift;
        // `back` starts as the shift of the last part in the run; taking off a part's own change
        // gives the shift of the part before it.
        for (std::size_t u = right_end; u-- > k;) {
            place(u, back);
            back -= change(u);
        }
        shift = right_shift;
        for (k = right_end; k < ranges.size() && shift + change(k) <= 0; ++k) place(k, shift += change(k));
    }
    // Shrinking waits until the end, because the last kept part is read from its old place.
    if (total < 0) text.resize(old_size - static_cast<std::size_t>(-total));
}

// Each break byte becomes one space, so the length and all offsets stay as they were and CR LF
// gives two spaces.
void replace_line_breaks(std::string& text) {
    char* data = text.data();
    std::size_t pos = 0;
#if defined(__SSE2__) && !defined(QUARN_PORTABLE_SCANS)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i space = _mm_set1_epi8(' ');
    for (; text.size() - pos >= 16; pos += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf));
        if (_mm_movemask_epi8(breaks) == 0) continue;
        block = _mm_or_si128(_mm_andnot_si128(breaks, block), _mm_and_si128(breaks, space));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(data + pos), block);
    }
#endif
    for (; pos < text.size(); ++pos)
        if (data[pos] == '\r' || data[pos] == '\n') data[pos] = ' ';
}

// Returns false once the text has been cut, and drops every later piece. With 5 characters
// allowed, "abc" leaves 2, then "def" adds "de" and returns false. A piece that fits exactly still
// returns true; the next non-empty one is cut to nothing.
bool Prefix::append(std::string_view piece) {
    if (m_complete) return false;
    if (std::size_t cut = utf8::prefix_bytes(piece, m_left); cut < piece.size()) {
        m_text.append(piece.substr(0, cut));
        m_complete = true;
        return false;
    }
    m_left -= utf8::count_chars(piece);
    m_text.append(piece);
    return true;
}

}  // namespace quarn::history::scan
