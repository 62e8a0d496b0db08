// Secrets that stand without a key: credentials after a scheme word, user information in addresses,
// JWTs and "sk-" keys.
#include <algorithm>

#include "text/passes.hpp"
#include "text/redaction.hpp"
#include "text/scan.hpp"

namespace quarn::history::passes {
namespace {

using scan::npos;

std::size_t base64url_end(std::string_view text, std::size_t pos) {
    while (pos < text.size() && scan::is_base64url(text[pos])) ++pos;
    return pos;
}

// The end of a bare key or token that runs into an address ("sk-…http://h/?q"): before the address,
// which the address pass must still find and reduce.
std::size_t before_address(std::string_view text, std::size_t begin, std::size_t end) {
    if (!text.substr(end).starts_with("://")) return end;
    for (std::string_view scheme : {"https", "http"})
        if (end - begin >= scheme.size() && text.substr(end - scheme.size(), scheme.size()) == scheme)
            return end - scheme.size();
    return end;
}

// Encoded credentials, unlike an ordinary word after "Basic" or "Token" ("Basic plan", "token expired"),
// are long and carry a digit, "+", "/", padding or a capital letter past the first character.
bool looks_encoded(std::string_view run) {
    if (run.size() < 8) return false;
    bool marked = false;
    for (std::size_t i = 0; i < run.size(); ++i) {
        char c = run[i];
        if (!scan::is_base64url(c) && c != '.' && c != '~' && c != '+' && c != '/' && c != '=') return false;
        marked =
            marked || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=' || (i > 0 && c >= 'A' && c <= 'Z');
    }
    return marked;
}

bool word_start(std::string_view text, std::size_t pos) {
    return pos == 0 || !(scan::is_alnum(text[pos - 1]) || text[pos - 1] == '_');
}

// The length of the scheme word at `pos`, 0 when none stands there. "bearer" may end a longer word
// ("xbearer abc"); the others must start one.
std::size_t scheme_at(std::string_view text, std::size_t pos, bool& always_secret) {
    always_secret = false;
    switch (scan::lower(text[pos])) {
        case 'b':
            if (scan::matches_at(text, pos, "bearer")) {
                always_secret = true;
                return 6;
            }
            return scan::matches_at(text, pos, "basic") && word_start(text, pos) ? 5 : 0;
        case 'd':
            return scan::matches_at(text, pos, "digest") && word_start(text, pos) ? 6 : 0;
        case 't':
            return scan::matches_at(text, pos, "token") && word_start(text, pos) ? 5 : 0;
        default:
            return 0;
    }
}

// Scheme words are found through their seldom letters: the "b" of bearer and basic, the "g" of digest
// and the "k" of token, each two places into its word.
std::size_t scheme_start(std::string_view text, std::size_t hit) {
    if (scan::lower(text[hit]) == 'b') return hit;
    return hit >= 2 ? hit - 2 : npos;
}

// Whether one dash-separated segment of an "sk-" key's body is as long as a key's random part.
bool has_key_segment(std::string_view body) {
    std::size_t run = 0;
    for (char c : body) {
        run = c == '-' ? 0 : run + 1;
        if (run >= 16) return true;
    }
    return false;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The next place of `needle` at or after `from`, found through its byte at `rare` (a byte that is
// seldom in ordinary text).
std::size_t find_by(std::string_view text, std::string_view needle, std::size_t rare, std::size_t from) {
    for (std::size_t pos = from + rare; (pos = text.find(needle[rare], pos)) != npos; ++pos)
        if (pos >= rare && text.substr(pos - rare).starts_with(needle)) return pos - rare;
    return npos;
}

}  // namespace

void AddressPaths::advance(std::size_t separator) {
    if (separator < m_end) return;  // inside the path of the address before: looked at with it
    std::size_t begin = separator >= 5 && m_text.substr(separator - 5, 5) == "https"  ? separator - 5
                        : separator >= 4 && m_text.substr(separator - 4, 4) == "http" ? separator - 4
                                                                                      : npos;
    if (begin == npos) return;
    std::size_t end = separator + 3;
    while (end < m_text.size() && m_text[end] != '?' && m_text[end] != '#' &&
           !scan::ends_value(m_text[end], scan::ValueEnd::address) && scan::white_space_at(m_text, end) == 0)
        ++end;
    m_begin = begin;
    m_end = end;
}

bool is_scheme_word(std::string_view word) {
    bool always = false;
    std::size_t length = word.empty() ? 0 : scheme_at(word, 0, always);
    return length != 0 && length == word.size();
}

void find_scheme_credentials(std::string_view in, Spans& spans) {
    // The end of the last credential looked at: a scheme word inside it ("Bearer (Bearer x") may still
    // start its own credential after it, but never rescans it.
    std::size_t covered = 0;
    AddressPaths paths(in);
    scan::ByteSearch letters(in, "bBgGkK");
    for (std::size_t hit = letters.next(0); hit != npos; hit = letters.next(hit + 1)) {
        std::size_t pos = scheme_start(in, hit);
        if (pos == npos) continue;
        bool always_secret = false;
        std::size_t length = scheme_at(in, pos, always_secret);
        if (length == 0 || paths.inside(pos)) continue;
        std::size_t after = pos + length;
        std::size_t value = scan::skip_white_space(in, after);
        if (value == after || value >= in.size() || value < covered) continue;
        if (scan::marker_at(in, value)) {
            covered = value + redacted_value.size();
            continue;
        }
        if (scan::Quoted quoted; scan::quoted_at(in, value, quoted)) {
            if (!scan::marker_at(in, quoted.content_begin) && quoted.content_end > quoted.content_begin)
                spans.push_back({quoted.content_begin, quoted.content_end});
            // The closing quote may open the next quoted credential ("bearer 'a bearer 'b").
            covered = quoted.content_end;
            continue;
        }
        std::size_t end = scan::value_end(in, value, scan::ValueEnd::bearer);
        std::string_view credential = in.substr(value, end - value);
        // "Bearer Bearer abc", as some clients send it: the credential is after the last scheme word.
        if (is_scheme_word(credential) && scan::white_space_at(in, end) != 0) continue;
        if (end > value && (always_secret || looks_encoded(credential))) spans.push_back({value, end});
        covered = end;
    }
}

void find_user_info(std::string_view in, Spans& spans) {
    for (std::size_t pos = scan::find(in, "://", 0); pos != npos; pos = scan::find(in, "://", pos + 3)) {
        std::size_t begin = pos + 3;
        std::size_t at = npos;
        std::size_t end = begin;
        for (; end < in.size(); ++end) {
            char c = in[end];
            // A marker ends it too: the mask may have taken the "/" or "?" that ended it before.
            if (c == '/' || c == '?' || c == '#' || c == '<' || scan::ends_value(c, scan::ValueEnd::address) ||
                scan::white_space_at(in, end) != 0)
                break;
            if (c == '@') at = end;
        }
        if (at != npos && in.substr(begin, at - begin).find(':') != npos) spans.push_back({begin, at});
    }
}

void find_jwts(std::string_view in, Spans& spans) {
    // Header and payload are base64url JSON objects, so both begin "eyJ"; the signature may be empty.
    auto object_segment = [&](std::size_t begin) {
        if (!in.substr(begin).starts_with("eyJ")) return npos;
        std::size_t end = base64url_end(in, begin);
        return end - begin >= 10 && end < in.size() && in[end] == '.' ? end : npos;
    };
    std::size_t pos = 0;
    while ((pos = find_by(in, "eyJ", 2, pos)) != npos) {
        std::size_t header_end = object_segment(pos);
        std::size_t payload_end = header_end != npos ? object_segment(header_end + 1) : npos;
        if (payload_end == npos) {
            pos = base64url_end(in, pos);  // a later "eyJ" in this segment has the same ends, and less before
            continue;
        }
        std::size_t end = before_address(in, pos, base64url_end(in, payload_end + 1));
        spans.push_back({pos, end});
        pos = end;
    }
}

// A key may be made of short segments ("sk-org-demo-gateway-7d2c5e", "sk-live-X-1234567890"): after
// "sk-", ten characters holding a digit suffice, or one long segment. Where "sk-" ends a word of letters
// or digits ("risk-assessment-framework-2024") it is mostly prose: there only the long segment counts,
// and a later "sk-" of the same run that starts a word ("desk-sk-live-…") is judged on its own.
void find_sk_keys(std::string_view in, Spans& spans) {
    std::size_t pos = 0;
    while ((pos = find_by(in, "sk-", 1, pos)) != npos) {
        std::size_t end = base64url_end(in, pos + 3);
        std::size_t key_end = before_address(in, pos + 3, end);
        std::string_view run = in.substr(0, key_end);
        // The last digit of the run tells at once whether the body after any "sk-" in it holds one.
        std::size_t last_digit = npos;
        for (std::size_t i = key_end; i > pos + 3 && last_digit == npos; --i)
            if (is_digit(in[i - 1])) last_digit = i - 1;
        auto short_segment_key = [&](std::size_t at) {
            return key_end - (at + 3) >= 10 && last_digit != npos && last_digit >= at + 3;
        };
        bool inside_word = pos > 0 && scan::is_alnum(in[pos - 1]);
        std::size_t key = npos;
        if (has_key_segment(in.substr(pos + 3, key_end - pos - 3)) || (!inside_word && short_segment_key(pos)))
            key = pos;
        // Only a later "sk-" that starts a word can pass where the first failed: every other body is a
        // part of the first one's, judged by the same rule.
        for (std::size_t at = pos + 1; inside_word && key == npos && (at = run.find("sk-", at)) != npos; ++at)
            if (!scan::is_alnum(in[at - 1]) && short_segment_key(at)) key = at;
        if (key != npos) spans.push_back({key, key_end});
        pos = end;
    }
}

}  // namespace quarn::history::passes
