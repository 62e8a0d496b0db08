// Secrets that no fixed needle catches: assignments to secret-named keys, basic credentials, JWTs and
// "sk-" keys.
#include <algorithm>
#include <array>

#include "history/text/passes.hpp"
#include "history/text/redaction.hpp"
#include "history/text/scan.hpp"

namespace quarn::history::passes {
namespace {

using scan::npos;

constexpr std::array<std::string_view, 12> secret_key_words = {
    "token",   "secret",        "password", "passwd", "api_key", "apikey",
    "api-key", "authorization", "cookie",   "access", "refresh", "code",
};

// Authorization schemes that stand before the credential in a header value.
constexpr std::array<std::string_view, 5> auth_schemes = {"bearer", "basic", "digest", "token", "negotiate"};

bool is_key_char(char c) {
    return scan::is_alnum(c) || c == '_' || c == '-' || c == '.';
}

bool names_secret(std::string_view key) {
    return std::ranges::any_of(secret_key_words,
                               [&](std::string_view word) { return scan::find_folded(key, word, 0) != npos; });
}

// Past a leading scheme word ("Bearer abc" → "abc") when a credential follows it within `limit`.
std::size_t skip_auth_scheme(std::string_view text, std::size_t pos, std::size_t limit) {
    for (std::string_view scheme : auth_schemes) {
        if (!scan::matches_at(text, pos, scheme)) continue;
        std::size_t after = pos + scheme.size();
        std::size_t value = scan::skip_white_space(text, after);
        if (value > after && value < limit && scan::value_end(text, value, scan::ValueEnd::assignment) > value)
            return value;
    }
    return pos;
}

// The start of the key that ends just before the separator at `sep`, skipping blanks and a closing
// (possibly escaped) quote; `key` receives it.
std::size_t key_before(std::string_view text, std::size_t sep, std::string_view& key) {
    std::size_t pos = sep;
    while (pos > 0 && scan::is_blank(text[pos - 1])) --pos;
    if (pos > 0 && scan::is_quote(text[pos - 1])) {
        --pos;
        while (pos > 0 && text[pos - 1] == '\\') --pos;
    }
    std::size_t end = pos;
    while (pos > 0 && is_key_char(text[pos - 1])) --pos;
    key = text.substr(pos, end - pos);
    return pos;
}

// A ":" that belongs to an address rather than to an assignment: a scheme ("x://"), a host and port or
// user information ("//refresh-api:8080", "@token-host:443"), a path segment ("/v1/token:refresh").
bool is_address_colon(std::string_view text, std::size_t sep, std::size_t key_begin) {
    if (text.substr(sep + 1).starts_with("//")) return true;
    return key_begin >= 1 && (text[key_begin - 1] == '/' || text[key_begin - 1] == '@');
}

// Finds the value of the assignment whose separator is at `sep`; gives where the scan goes on.
// `unquoted` is the last unquoted value found: a value starting inside it ends where it ends, which
// keeps "token:token:token:…" without a terminator linear.
std::size_t find_assignment_value(std::string_view in, std::size_t sep, scan::Span& unquoted, Spans& spans) {
    std::string_view key;
    std::size_t key_begin = key_before(in, sep, key);
    if (key.empty() || !names_secret(key)) return sep + 1;
    if (in[sep] == ':' && is_address_colon(in, sep, key_begin)) return sep + 1;

    std::size_t value = scan::skip_blanks(in, sep + 1);
    std::size_t limit = in.size();
    std::size_t end = npos;
    if (scan::Quoted quoted; scan::quoted_at(in, value, quoted)) {
        value = quoted.content_begin;
        limit = end = quoted.content_end;
    }
    value = skip_auth_scheme(in, value, limit);
    if (scan::marker_at(in, value)) return value + redacted_value.size();
    // The address pass leaves this behind an assignment whose address it could not reduce.
    if (scan::matches_at(in, value, redacted_url)) return value + redacted_url.size();
    // An address is left to the address pass, which keeps no user information, query or fragment.
    if (scan::web_address_at(in, value)) return value;
    if (end == npos) {
        if (value >= unquoted.begin && value < unquoted.end) return unquoted.end;
        end = scan::value_end(in, value, scan::ValueEnd::assignment);
        unquoted = {value, end};
    }
    if (end > value) spans.push_back({value, end});
    // Separators inside the value are looked at too: "x = client_secret='…'" where "x" only looked
    // like a secret-named key must not hide the real assignment.
    return std::max(value, sep + 1);
}

std::size_t base64url_end(std::string_view text, std::size_t pos) {
    while (pos < text.size() && scan::is_base64url(text[pos])) ++pos;
    return pos;
}

bool is_base64(char c) {
    return scan::is_alnum(c) || c == '+' || c == '/';
}

// Encoded credentials, unlike an ordinary word after "Basic" ("Basic plan", "Basic BYOK …"), are long
// and carry a digit, "+", "/", padding or a capital letter past the first character.
bool looks_encoded(std::string_view run) {
    if (run.size() < 8) return false;
    for (std::size_t i = 0; i < run.size(); ++i) {
        char c = run[i];
        if ((c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=' || (i > 0 && c >= 'A' && c <= 'Z')) return true;
    }
    return false;
}

}  // namespace

void find_basic_credentials(std::string_view in, Spans& spans) {
    scan::FoldedSearch search(in, "basic");
    std::size_t pos = 0;
    while ((pos = search.next(pos)) != npos) {
        std::size_t after = pos + 5;
        bool word_start = pos == 0 || !(scan::is_alnum(in[pos - 1]) || in[pos - 1] == '_');
        std::size_t value = scan::skip_white_space(in, after);
        if (!word_start || value == after) {
            pos = after;
            continue;
        }
        if (scan::marker_at(in, value)) {
            pos = value + redacted_value.size();
            continue;
        }
        std::size_t end = value;
        while (end < in.size() && is_base64(in[end])) ++end;
        while (end < in.size() && in[end] == '=') ++end;
        bool whole_value = scan::value_end(in, end, scan::ValueEnd::bearer) == end;
        if (!whole_value || !looks_encoded(in.substr(value, end - value))) {
            pos = value;  // the next word may itself start a credential ("basic Basic dXNl…")
            continue;
        }
        spans.push_back({value, end});
        pos = end;
    }
}

void find_secret_assignments(std::string_view in, Spans& spans) {
    std::size_t pos = 0;
    scan::Span unquoted;
    // Inside addresses too: a masked query or user information is dropped by the address pass anyway,
    // and skipping addresses here would depend on where other rules let an address end.
    while (pos < in.size()) {
        if (in[pos] == '=' || in[pos] == ':')
            pos = find_assignment_value(in, pos, unquoted, spans);
        else
            ++pos;
    }
}

void find_jwts(std::string_view in, Spans& spans) {
    std::size_t pos = 0;
    // Header and payload are base64url JSON objects, so both begin "eyJ"; the signature may be empty.
    auto object_segment = [&](std::size_t begin) {
        if (!in.substr(begin).starts_with("eyJ")) return npos;
        std::size_t end = base64url_end(in, begin);
        return end - begin >= 10 && end < in.size() && in[end] == '.' ? end : npos;
    };
    while ((pos = in.find("eyJ", pos)) != npos) {
        std::size_t segment_end = base64url_end(in, pos);
        bool standalone = pos == 0 || !scan::is_base64url(in[pos - 1]);
        std::size_t header_end = standalone ? object_segment(pos) : npos;
        std::size_t payload_end = header_end != npos ? object_segment(header_end + 1) : npos;
        if (payload_end == npos) {
            pos = segment_end;  // any later "eyJ" inside this segment is not standalone
            continue;
        }
        std::size_t end = base64url_end(in, payload_end + 1);
        spans.push_back({pos, end});
        pos = end;
    }
}

void find_sk_keys(std::string_view in, Spans& spans) {
    std::size_t pos = 0;
    while ((pos = in.find("sk-", pos)) != npos) {
        std::size_t end = base64url_end(in, pos + 3);
        bool standalone = pos == 0 || !scan::is_base64url(in[pos - 1]);
        if (standalone && end - (pos + 3) >= 16) spans.push_back({pos, end});
        pos = end;
    }
}

}  // namespace quarn::history::passes

namespace quarn::history {

bool is_secret_key_name(std::string_view key) {
    return passes::names_secret(key);
}

}  // namespace quarn::history
