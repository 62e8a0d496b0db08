// Whether a key's name says that its value is a secret, judged word by word so that "tokenizer",
// "codex" or "max_tokens" are not taken for one.
#include <array>

#include "history/text/passes.hpp"
#include "history/text/redaction.hpp"
#include "history/text/scan.hpp"

namespace quarn::history::passes {
namespace {

constexpr std::size_t max_words = 16;

struct Words {
    std::array<std::string_view, max_words> word{};
    std::size_t count = 0;
};

bool is_upper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool is_lower_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Split at "_", "-", ".", blanks and case changes ("apiKey", "APIKey", "X-Api-Key" → api | key).
Words split_words(std::string_view name) {
    Words words;
    std::size_t begin = 0;
    auto close = [&](std::size_t end) {
        if (end > begin && words.count < max_words) words.word[words.count++] = name.substr(begin, end - begin);
        begin = end;
    };
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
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
    return words;
}

bool is(std::string_view word, std::string_view lower_word) {
    return word.size() == lower_word.size() && scan::matches_at(word, 0, lower_word);
}

bool is_any(std::string_view word, std::initializer_list<std::string_view> lower_words) {
    for (std::string_view candidate : lower_words)
        if (is(word, candidate)) return true;
    return false;
}

bool is_secret_word(std::string_view word) {
    return is_any(word, {"token", "secret", "secrets", "password", "passwords", "passwd", "pwd", "credential",
                         "credentials", "signature", "cookie", "cookies", "authorization", "apikey"});
}

// A count or a status under a secret word ("token_count", "cookie_status", "http status code").
bool is_count_or_status(std::string_view before_last, std::string_view last) {
    if (is_any(last, {"count", "tokens", "status"})) return true;
    return is(last, "code") && is_any(before_last, {"status", "error", "exit"});
}

}  // namespace

KeyKind key_kind(std::string_view name, std::string_view word_before) {
    Words words = split_words(name);
    if (words.count == 0) return KeyKind::none;
    std::string_view last = words.word[words.count - 1];
    std::string_view before_last = words.count > 1 ? words.word[words.count - 2] : word_before;
    if (is_count_or_status(before_last, last)) return KeyKind::none;

    // "access" and "refresh" alone name the token pair of a sign-in response and its refresh call.
    if (words.count == 1 && is_any(last, {"code", "otp", "auth", "access", "refresh"})) return KeyKind::plain;
    KeyKind kind = KeyKind::none;
    for (std::size_t i = 0; i < words.count; ++i) {
        std::string_view word = words.word[i];
        if (is(word, "authorization")) return KeyKind::authorization;
        if (is_any(word, {"cookie", "cookies"})) kind = KeyKind::cookie;
        if (kind == KeyKind::none && is_secret_word(word)) kind = KeyKind::plain;
        std::string_view before = i > 0 ? words.word[i - 1] : word_before;
        if (kind == KeyKind::none && is(word, "key") && is_any(before, {"api", "private"})) kind = KeyKind::plain;
    }
    return kind;
}

}  // namespace quarn::history::passes

namespace quarn::history {

bool is_secret_key_name(std::string_view key) {
    return passes::key_kind(key, {}) != passes::KeyKind::none;
}

}  // namespace quarn::history
