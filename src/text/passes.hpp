// passes.hpp — the finders of the redaction and the rewrites that apply them (private to this library).
// Every finder reads the same text and only reports the ranges it would replace; the ranges are merged
// and replaced once. So a value that one rule takes for a credential ("bearer apiKey : x") never hides
// the key that another rule needs, and the result does not depend on which rule ran first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/scan.hpp"

namespace quarn::history::passes {

using Spans = std::vector<scan::Span>;
// What the value of a key holds: nothing secret, a secret, a header credential after a scheme word
// ("Authorization: ApiKey …"), a list of cookie pairs, or a proxy address whose user information is
// secret even without a scheme ("HTTPProxy : user:pass@host").
enum class KeyKind { none, plain, authorization, cookie, proxy };

// `word_before` is the prose word before a one-word key ("status" in "HTTP status code: 502",
// "api" in "the api key: …"); `word_before_matters` tells whether it could change the answer.
KeyKind key_kind(std::string_view name, std::string_view word_before, bool& word_before_matters);

// Whether positions, asked in increasing order, stand in the path of an http(s) address (from its
// start up to its query, fragment or end). Once the address is reduced, the text after its dropped
// query comes right after the path: a word there must not become a scheme word or a key. The "://"
// are found as the positions get there, so a text full of them costs no list of them.
class AddressPaths {
public:
    explicit AddressPaths(std::string_view text) : m_text(text) {}

    bool inside(std::size_t pos) {
        while (pos >= m_end && m_next != npos) {
            m_next = scan::find(m_text, "://", m_next);
            if (m_next == npos) break;
            advance(m_next);
            m_next += 3;
        }
        return pos >= m_begin && pos < m_end;
    }
    std::size_t end() const { return m_end; }

private:
    void advance(std::size_t separator);

    static constexpr std::size_t npos = std::string_view::npos;

    std::string_view m_text;
    std::size_t m_next = 0;  // where to look for the next "://"
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

// key=value, key: value, "key":"value", "key": [ … ] … for keys whose name says they hold a secret, and
// the values after "token=" and "api_key=" wherever they stand.
// A value held back only for the word before its key ("status" in "HTTP status code: 502").
struct Deferred {
    scan::Span word;
    scan::Span value;
};
using Deferreds = std::vector<Deferred>;

void find_secret_assignments(std::string_view text, Spans& spans, Deferreds& deferred);

// Masks the held-back values whose word some other rule masks: a second pass could no longer see it.
void settle_deferred(const Deferreds& deferred, Spans& spans);

// "Bearer", "Basic", "Digest" or "Token" in any case: the scheme words that stay before a credential.
bool is_scheme_word(std::string_view word);

// A scheme word followed by white space: the credential after it.
void find_scheme_credentials(std::string_view text, Spans& spans);

// The user information of any "scheme://user:pass@" address.
void find_user_info(std::string_view text, Spans& spans);

// Bare JWTs and "sk-" keys wherever they stand, glued to a word or not.
void find_jwts(std::string_view text, Spans& spans);
void find_sk_keys(std::string_view text, Spans& spans);

// The first `max_chars` characters of the text once every run of overlapping or touching spans is
// replaced by one value marker and then, when the text has any, every http(s) address is reduced to
// scheme, host, port and path. Masks `text` itself when it must (the spans become the runs).
std::string rewrite(std::string& text, Spans& spans, bool has_addresses, std::size_t max_chars);

}  // namespace quarn::history::passes
