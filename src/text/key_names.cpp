// Whether a key's name says that its value is a secret, judged word by word so that "tokenizer",
// "codex" or "max_tokens" are not taken for one.

#include <cstdint>

#include "text/passes.hpp"
#include "text/redaction.hpp"
#include "text/scan.hpp"

namespace quarn::history::passes {
namespace {

bool is_upper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool is_lower_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Calls `each` with every word of `name`, split at "_", "-", ".", blanks and case changes ("apiKey",
// "APIKey", "X-Api-Key" → api | key).
template <typename Each>
void for_each_word(std::string_view name, Each each) {
    std::size_t begin = 0;
    auto close = [&](std::size_t end) {
        if (end > begin) each(name.substr(begin, end - begin));
        begin = end;
    };
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (is_lower_or_digit(c)) continue;  // the most of a name, which never ends a word
        if (c == '_' || c == '-' || c == '.' || scan::is_blank(c)) {
            close(i);
            begin = i + 1;
        } else if (i > begin && is_upper(c) &&
                   (is_lower_or_digit(name[i - 1]) ||
                    (is_upper(name[i - 1]) && i + 1 < name.size() && name[i + 1] >= 'a' && name[i + 1] <= 'z'))) {
            close(i);
        }
    }
    close(name.size());
}

// The words that matter, folded to lower case: a key name is judged on every ':' and '=' of a text, so
// each word is folded once and compared by length first.
enum class Word {
    other,
    secret,
    authorization,
    cookie,
    code_like,
    key,
    api_or_private,
    count,
    status,
    code,
    error_or_exit,
    proxy
};

Word classify(std::string_view word) {
    constexpr std::size_t longest = 13;  // "authorization"
    if (word.size() < 3 || word.size() > longest) return Word::other;
    // Only these letters start a word that matters.
    constexpr std::uint32_t first_letters = 1u << ('a' - 'a') | 1u << ('c' - 'a') | 1u << ('e' - 'a') |
                                            1u << ('k' - 'a') | 1u << ('o' - 'a') | 1u << ('p' - 'a') |
                                            1u << ('r' - 'a') | 1u << ('s' - 'a') | 1u << ('t' - 'a');
    auto first = static_cast<unsigned>(scan::lower(word[0]) - 'a');
    if (first >= 26 || (first_letters >> first & 1u) == 0) return Word::other;
    char folded[longest];
    for (std::size_t i = 0; i < word.size(); ++i) folded[i] = scan::lower(word[i]);
    std::string_view w(folded, word.size());
    switch (w.size()) {
        case 3:
            if (w == "pwd") return Word::secret;
            if (w == "otp") return Word::code_like;
            if (w == "key") return Word::key;
            if (w == "api") return Word::api_or_private;
            return Word::other;
        case 4:
            if (w == "code") return Word::code;
            if (w == "auth") return Word::code_like;
            if (w == "exit") return Word::error_or_exit;
            return Word::other;
        case 5:
            if (w == "token") return Word::secret;
            if (w == "count") return Word::count;
            if (w == "error") return Word::error_or_exit;
            if (w == "proxy") return Word::proxy;
            return Word::other;
        case 6:
            if (w == "secret" || w == "passwd" || w == "apikey") return Word::secret;
            if (w == "cookie") return Word::cookie;
            if (w == "tokens") return Word::count;
            if (w == "status") return Word::status;
            if (w == "access") return Word::code_like;
            return Word::other;
        case 7:
            if (w == "secrets") return Word::secret;
            if (w == "cookies") return Word::cookie;
            if (w == "refresh") return Word::code_like;
            if (w == "private") return Word::api_or_private;
            return Word::other;
        case 8:
            return w == "password" ? Word::secret : Word::other;
        case 9:
            return w == "passwords" || w == "signature" ? Word::secret : Word::other;
        case 10:
            return w == "credential" ? Word::secret : Word::other;
        case 11:
            return w == "credentials" ? Word::secret : Word::other;
        case 13:
            return w == "authorization" ? Word::authorization : Word::other;
        default:
            return Word::other;
    }
}

}  // namespace

KeyKind key_kind(std::string_view name, std::string_view word_before, bool& word_before_matters) {
    word_before_matters = false;
    std::size_t count = 0;
    // After a masked word, a one-word key is taken for what the first pass judged it: a status code,
    // which only the word before could have made it.
    bool after_marker = (word_before.size() == redacted_value.size() && scan::marker_at(word_before, 0)) ||
                        (word_before.size() == redacted_url.size() && scan::matches_at(word_before, 0, redacted_url));
    Word before_last = after_marker ? Word::status : word_before.empty() ? Word::other : classify(word_before);
    Word last = Word::other;
    bool secret = false;
    bool cookie = false;
    bool authorization = false;
    for_each_word(name, [&](std::string_view text) {
        Word word = classify(text);
        if (count > 0) before_last = last;
        authorization = authorization || word == Word::authorization;
        cookie = cookie || word == Word::cookie;
        secret = secret || word == Word::secret || (word == Word::key && before_last == Word::api_or_private);
        last = word;
        ++count;
    });
    if (count == 0) return KeyKind::none;
    word_before_matters = count == 1 && (last == Word::code || last == Word::key);
    // A count or a status under a secret word ("token_count", "cookie_status", "http status code").
    if (last == Word::count || last == Word::status) return KeyKind::none;
    if (last == Word::code && (before_last == Word::status || before_last == Word::error_or_exit)) return KeyKind::none;
    if (authorization) return KeyKind::authorization;
    if (last == Word::proxy) return KeyKind::proxy;
    if (cookie) return KeyKind::cookie;
    // "access" and "refresh" alone name the token pair of a sign-in response and its refresh call.
    bool one_word_secret = count == 1 && (last == Word::code || last == Word::code_like);
    return secret || one_word_secret ? KeyKind::plain : KeyKind::none;
}

}  // namespace quarn::history::passes

namespace quarn::history {

bool is_secret_key_name(std::string_view key) {
    bool word_before_matters = false;
    passes::KeyKind kind = passes::key_kind(key, {}, word_before_matters);
    return kind != passes::KeyKind::none && kind != passes::KeyKind::proxy;
}

}  // namespace quarn::history
