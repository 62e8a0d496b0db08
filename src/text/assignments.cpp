// Values of secret-named keys in every written form: key=value, key: value, "key":"value", a JSON
// value of any type, a header credential after its scheme word, a list of cookie pairs.
#include <algorithm>

#include "text/passes.hpp"
#include "text/redaction.hpp"
#include "text/scan.hpp"

namespace quarn::history::passes {
namespace {

using scan::npos;

bool is_key_char(char c) {
    return scan::is_alnum(c) || c == '_' || c == '-' || c == '.';
}

struct Key {
    std::string_view name;
    std::size_t begin = 0;
    bool quoted = false;
};

// The key that ends just before the separator at `sep`, past blanks and a closing (possibly escaped)
// quote.
Key key_before(std::string_view text, std::size_t sep) {
    std::size_t pos = sep;
    while (pos > 0 && scan::is_blank(text[pos - 1])) --pos;
    bool quoted = pos > 0 && scan::is_quote(text[pos - 1]);
    if (quoted) {
        --pos;
        while (pos > 0 && text[pos - 1] == '\\') --pos;
    }
    std::size_t end = pos;
    while (pos > 0 && is_key_char(text[pos - 1])) --pos;
    return {.name = text.substr(pos, end - pos), .begin = pos, .quoted = quoted};
}

// The prose word before a bare key, standing between blanks.
std::string_view word_before(std::string_view text, const Key& key) {
    std::size_t pos = key.begin;
    if (key.quoted || pos < 2 || text[pos - 1] != ' ') return {};
    std::size_t word = pos - 1;
    while (word > 0 && scan::is_alnum(text[word - 1])) --word;
    if (word < pos - 1) return word == 0 || scan::is_blank(text[word - 1]) ? text.substr(word, pos - 1 - word) : "";
    // A masked word or address: the first pass may have masked "status" in "Bearer status code: 502".
    for (std::string_view marker : {redacted_value, redacted_url})
        if (pos - 1 >= marker.size() && scan::matches_at(text, pos - 1 - marker.size(), marker))
            return text.substr(pos - 1 - marker.size(), marker.size());
    return {};
}

// A separator that belongs to an address rather than to an assignment: a scheme ("x://"), a host and
// port or user information ("//refresh-api:8080", "@token-host:443"), a path segment ("/v1/token:refresh",
// and a reduced address's path end "…/token" before the text that followed its query).
bool is_address_separator(std::string_view text, std::size_t sep, std::size_t key_begin) {
    if (text[sep] == ':' && text.substr(sep + 1).starts_with("//")) return true;
    return key_begin >= 1 && (text[key_begin - 1] == '/' || text[key_begin - 1] == '@');
}

// "token=" and "api_key=" stand for a secret even at the end of a longer name ("id_token=", "mytoken=").
bool after_needle(std::string_view text, std::size_t sep) {
    auto ends_with = [&](std::string_view lower) {
        return sep >= lower.size() && scan::matches_at(text, sep - lower.size(), lower);
    };
    return text[sep] == '=' && (ends_with("token") || ends_with("api_key"));
}

// Past the end of the JSON array or object at `pos` (to the end of the text when it never closes).
std::size_t bracket_end(std::string_view text, std::size_t pos) {
    std::size_t depth = 0;
    while (pos < text.size()) {
        char c = text[pos];
        if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (--depth == 0) return pos + 1;
        } else if (c == '\\' || scan::is_quote(c)) {
            scan::Quoted quoted;
            if (scan::quoted_at(text, pos, quoted)) {
                pos = quoted.after;
                continue;
            }
            while (pos + 1 < text.size() && text[pos + 1] == '\\') ++pos;
        }
        ++pos;
    }
    return pos;
}

// The end of a bare value; it stops before an address inside it ("ref:http://h/cb?state=…"), whose query
// the address pass must still see.
std::size_t bare_end(std::string_view text, std::size_t pos, scan::ValueEnd ends) {
    std::size_t end = scan::value_end(text, pos, ends);
    for (std::size_t i = pos + 1; i < end; ++i)
        if (text[i] == 'h' && scan::web_address_at(text, i)) return i;
    return end;
}

// The end of a header credential: a token or quoted text, and the auth-params that follow it after
// commas (`Digest username="u", response="…"`).
std::size_t credential_end(std::string_view text, std::size_t pos) {
    while (true) {
        scan::Quoted quoted;
        if (scan::quoted_at(text, pos, quoted)) {
            pos = quoted.after;
        } else {
            std::size_t end = scan::value_end(text, pos, scan::ValueEnd::bearer);
            if (end > pos && text[end - 1] == '=' && scan::quoted_at(text, end, quoted)) end = quoted.after;
            pos = end;
        }
        if (pos >= text.size() || text[pos] != ',') return pos;
        std::size_t name = scan::skip_blanks(text, pos + 1);
        std::size_t name_end = name;
        while (name_end < text.size() &&
               (scan::is_alnum(text[name_end]) || text[name_end] == '_' || text[name_end] == '-'))
            ++name_end;
        if (name_end == name || name_end >= text.size() || text[name_end] != '=') return pos;
        pos = name;
    }
}

std::size_t word_end(std::string_view text, std::size_t pos) {
    while (pos < text.size() && is_key_char(text[pos])) ++pos;
    return pos;
}

// The whole value of an authorization header, whatever its scheme; a known scheme word stays.
std::size_t header_credential(std::string_view text, std::size_t value, Spans& spans) {
    std::size_t scheme_end = word_end(text, value);
    std::size_t credential = scan::skip_white_space(text, scheme_end);
    bool has_scheme = scheme_end > value && credential > scheme_end && credential < text.size() &&
                      (scan::value_end(text, credential, scan::ValueEnd::bearer) > credential ||
                       scan::is_quote(text[credential]) || text[credential] == '\\');
    if (!has_scheme) {
        std::size_t end = scan::value_end(text, value, scan::ValueEnd::assignment);
        if (end > value) spans.push_back({value, end});
        return end;
    }
    if (scan::marker_at(text, credential)) return credential + redacted_value.size();
    std::size_t end = credential_end(text, credential);
    if (!is_scheme_word(text.substr(value, scheme_end - value))) {
        spans.push_back({value, end});
        return end;
    }
    // A quoted credential keeps its quotes, as the scheme word keeps its case.
    if (scan::Quoted quoted; scan::quoted_at(text, credential, quoted) && quoted.after == end) {
        if (!scan::marker_at(text, quoted.content_begin)) spans.push_back({quoted.content_begin, quoted.content_end});
        return end;
    }
    spans.push_back({credential, end});
    return end;
}

// A cookie pair, whose value may be quoted (name="value").
std::size_t pair_end(std::string_view text, std::size_t pos) {
    std::size_t end = scan::value_end(text, pos, scan::ValueEnd::bearer);
    if (scan::Quoted quoted; end > pos && text[end - 1] == '=' && scan::quoted_at(text, end, quoted))
        end = quoted.after;
    return end;
}

// Every pair of a cookie header ("theme=dark; sid=…"), each masked on its own.
std::size_t cookie_pairs(std::string_view text, std::size_t pos, Spans& spans) {
    std::size_t end = pair_end(text, pos);
    if (end > pos) spans.push_back({pos, end});
    while (end < text.size() && text[end] == ';') {
        std::size_t pair = scan::skip_blanks(text, end + 1);
        std::size_t next_end = pair_end(text, pair);
        std::string_view body = text.substr(pair, next_end - pair);
        if (body.find('=') == npos || scan::marker_at(text, pair)) break;
        spans.push_back({pair, next_end});
        end = next_end;
    }
    return end;
}

bool is_null_at(std::string_view text, std::size_t pos) {
    return text.substr(pos).starts_with("null") &&
           (pos + 4 == text.size() || scan::ends_value(text[pos + 4], scan::ValueEnd::assignment) ||
            scan::white_space_at(text, pos + 4) != 0);
}

// The judgements of the key names met so far: a log repeats the same few keys on every line.
class KeyKinds {
public:
    KeyKind of(std::string_view name, bool& word_before_matters) {
        Entry& entry = m_entries[(name.size() * 31 + static_cast<unsigned char>(name.front()) * 7 +
                                  static_cast<unsigned char>(name.back())) %
                                 size];
        if (entry.name.data() == nullptr || entry.name != name) {
            entry.name = name;
            entry.kind = key_kind(name, {}, entry.word_before_matters);
        }
        word_before_matters = entry.word_before_matters;
        return entry.kind;
    }

private:
    struct Entry {
        std::string_view name;
        KeyKind kind = KeyKind::none;
        bool word_before_matters = false;
    };
    static constexpr std::size_t size = 64;
    Entry m_entries[size];
};

struct Scan {
    AddressPaths paths;
    KeyKinds key_kinds;
    // The last bare value found: a value starting inside it is masked with it, which keeps
    // "token:token:token:…" without a terminator linear.
    scan::Span bare;
};

// The user information of a proxy address written without a scheme ("user:pass@host:3128"), up to its
// last "@"; an address with a scheme is left to the user-information finder.
void proxy_user_info(std::string_view in, std::size_t begin, std::size_t end, Spans& spans) {
    std::string_view value = in.substr(begin, end - begin);
    std::size_t at = value.rfind('@');
    if (at == npos || value.find("://") != npos || value.substr(0, at).find(':') == npos) return;
    if (!scan::marker_at(in, begin)) spans.push_back({begin, begin + at});
}

// Masks the value that starts at `value` for a key of `kind`; gives where the scan goes on.
std::size_t mask_value(std::string_view in, std::size_t sep, std::size_t value, KeyKind kind, bool needle,
                       scan::Span& bare, Spans& spans) {
    if (value >= bare.begin && value < bare.end) return sep + 1;

    if (scan::Quoted quoted; scan::quoted_at(in, value, quoted)) {
        std::size_t begin = quoted.content_begin;
        // An address is left to the address pass; what follows it inside the quotes is masked.
        std::size_t address_end = scan::web_address_at(in, begin) ? scan::value_end(in, begin, scan::ValueEnd::address)
                                  : scan::matches_at(in, begin, redacted_url) ? begin + redacted_url.size()
                                                                              : begin;
        if (address_end > begin) {
            std::size_t rest = scan::skip_white_space(in, address_end);
            if (rest < quoted.content_end && !scan::marker_at(in, rest)) spans.push_back({rest, quoted.content_end});
            return begin;
        }
        if (kind == KeyKind::proxy) {
            proxy_user_info(in, begin, quoted.content_end, spans);
            return begin;
        }
        if (kind == KeyKind::authorization) {
            std::size_t scheme_end = word_end(in, begin);
            std::size_t credential = scan::skip_white_space(in, scheme_end);
            if (credential > scheme_end && is_scheme_word(in.substr(begin, scheme_end - begin))) begin = credential;
        }
        if (!scan::marker_at(in, begin) && quoted.content_end > begin) spans.push_back({begin, quoted.content_end});
        // A quote that closes far away may hide the next assignment ("a: 'x, token: 'y"): its separator and
        // opening quote are still looked at. Openings of one kind never nest, so this stays linear.
        return begin;
    }
    if (kind == KeyKind::proxy) {
        proxy_user_info(in, value, bare_end(in, value, scan::ValueEnd::assignment), spans);
        return std::max(value, sep + 1);
    }
    if (value < in.size() && (in[value] == '[' || in[value] == '{')) {
        std::size_t end = bracket_end(in, value);
        spans.push_back({value, end});
        return end;
    }
    if (is_null_at(in, value)) return value + 4;

    std::size_t end = 0;
    if (kind == KeyKind::authorization) {
        end = header_credential(in, value, spans);
    } else if (kind == KeyKind::cookie) {
        end = cookie_pairs(in, value, spans);
    } else {
        end = bare_end(in, value, needle ? scan::ValueEnd::parameter : scan::ValueEnd::assignment);
        if (end > value)
            spans.push_back({value, end});
        else if (needle)
            spans.push_back({sep + 1, sep + 1});  // an empty value still gets the marker, right after "="
    }
    bare = {value, end};
    // Separators inside the value are looked at too: in "password = token='…'" the bare value ends at
    // the quote, and the quoted secret belongs to the inner key.
    return std::max(value, sep + 1);
}

// Finds the value of the assignment whose separator is at `sep`; gives where the scan goes on.
std::size_t find_value(std::string_view in, std::size_t sep, Scan& state, Spans& spans, Deferreds& deferred) {
    bool needle = after_needle(in, sep);
    Key key = key_before(in, sep);
    bool word_before_matters = false;
    KeyKind kind = key.name.empty() ? KeyKind::none : state.key_kinds.of(key.name, word_before_matters);
    bool by_word_before = false;
    std::string_view prose_word;
    if (word_before_matters && !(prose_word = word_before(in, key)).empty()) {
        KeyKind alone = kind;
        kind = key_kind(key.name, prose_word, word_before_matters);
        by_word_before = alone != KeyKind::none && kind == KeyKind::none;
    }
    if (kind == KeyKind::none && !needle && !by_word_before) return sep + 1;
    if (!needle && is_address_separator(in, sep, key.begin)) return sep + 1;
    // The end of an address's path before a separator outside it: a key only once the query is dropped.
    if (!needle && state.paths.inside(key.begin) && sep >= state.paths.end()) return sep + 1;
    // A key right after a marker lost its start to a mask: the first pass judged the whole name.
    if (!needle && key.begin >= redacted_value.size() && scan::marker_at(in, key.begin - redacted_value.size()))
        return sep + 1;

    std::size_t value = scan::skip_blanks(in, sep + 1);
    if (scan::marker_at(in, value)) return value + redacted_value.size();
    // The address pass leaves this behind an assignment whose address it could not reduce.
    if (scan::matches_at(in, value, redacted_url)) return value + redacted_url.size();
    // An address is left to the address pass, which keeps no user information, query or fragment.
    if (scan::web_address_at(in, value)) return value;

    if (by_word_before && !needle) {
        // Kept for the word before its key alone ("status" in "HTTP status code: 502"), which another
        // rule may still mask: the value is held back until that is known.
        scan::Span scratch_bare;
        Spans value_spans;
        mask_value(in, sep, value, KeyKind::plain, false, scratch_bare, value_spans);
        auto word_begin = static_cast<std::size_t>(prose_word.data() - in.data());
        for (const scan::Span& span : value_spans)
            deferred.push_back({.word = {word_begin, word_begin + prose_word.size()}, .value = span});
        return sep + 1;
    }
    return mask_value(in, sep, value, kind == KeyKind::none ? KeyKind::plain : kind, needle, state.bare, spans);
}

}  // namespace

void find_secret_assignments(std::string_view in, Spans& spans, Deferreds& deferred) {
    Scan state{.paths = AddressPaths(in), .key_kinds = {}, .bare = {}};
    scan::ByteSearch separators(in, ":=");
    std::size_t pos = 0;
    while ((pos = separators.next(pos)) != npos) pos = find_value(in, pos, state, spans, deferred);
}

void settle_deferred(const Deferreds& deferred, Spans& spans) {
    if (deferred.empty()) return;
    // Only the furthest end among spans that start before a word matters, so the order of spans with
    // the same start does not.
    std::ranges::sort(spans, {}, &scan::Span::begin);
    // The furthest end among the spans up to each one, so one binary search tells whether any span
    // reaches into a word.
    std::vector<std::size_t> furthest_end(spans.size());
    for (std::size_t i = 0; i < spans.size(); ++i)
        furthest_end[i] = std::max(spans[i].end, i > 0 ? furthest_end[i - 1] : 0);
    Spans settled;
    for (const Deferred& held : deferred) {
        auto first_after = std::ranges::lower_bound(spans, held.word.end, {}, &scan::Span::begin);
        auto before = static_cast<std::size_t>(first_after - spans.begin());
        if (before > 0 && furthest_end[before - 1] > held.word.begin) settled.push_back(held.value);
    }
    spans.insert(spans.end(), settled.begin(), settled.end());
}

}  // namespace quarn::history::passes
