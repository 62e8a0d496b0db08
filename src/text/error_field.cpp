/*
 * Turns an error value into one sanitized line, with a retry count when its text names one.
 * error_field_diagnostic and base_diagnostic call each other down nested "message" and "error"
 * members until a text, a summary of scalars or the fallback word comes out. On the way back, each
 * level may append an identifier and sanitizes the line again. The count is read from the raw
 * string at the innermost level and carried outward unchanged.
 */
#include "text/error_field.hpp"

#include <array>

#include "platform/base/ascii.hpp"
#include "platform/base/unicode.hpp"
#include "platform/base/utf8.hpp"
#include "text/error_text.hpp"
#include "text/redaction.hpp"
#include "text/scan.hpp"

namespace quarn::history {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_ascii_punctuation(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

bool is_closing_bracket(char c) {
    return c == ')' || c == ']' || c == '}';
}

bool is_separator(char c) {
    return c == ' ' || c == '\t' || c == '#' || c == ':' || c == '=';
}

// Whether the keyword at `at` starts a word: the character before it is no letter, number or "_".
bool starts_word(std::string_view text, std::size_t at) {
    if (at == 0) return true;
    // Steps back over continuation bytes to the start of the character before the keyword, looking
    // at four bytes at most, the longest UTF-8 sequence. Testing only the last byte could not tell
    // a letter such as "é" from a symbol.
    std::size_t start = at - 1;
    while (start > 0 && at - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t pos = start;
    char32_t before = utf8::decode_at(text.substr(0, at), pos);
    if (pos != at) before = 0xFFFD;  // a stray continuation byte stands alone
    return before != U'_' && !unicode::is_alphanumeric(before);
}

// A mark right after a count ends the sentence, not the number: it is the last character, or white
// space or a closing bracket follows it directly.
bool ends_sentence(std::string_view text, std::size_t mark) {
    std::size_t next = mark + 1;
    return next == text.size() || scan::white_space_at(text, next) > 0 || is_closing_bracket(text[next]);
}

// Tells a finished count from the start of a longer number or word. After "3", the text " of 5"
// passes because white space follows directly, while "rd" fails. ". Next" passes, but ".5" and ".
// 5" do not. Punctuation not handled here, such as "%" or "-", also refuses the count.
bool count_ends_here(std::string_view text, std::size_t end) {
    std::size_t first = scan::skip_blanks(text, end);
    if (first == text.size()) return true;
    char c = text[first];
    if (!is_ascii_punctuation(c)) return scan::white_space_at(text, end) > 0;
    if (is_closing_bracket(c)) return true;
    if (c == '!' || c == ';' || c == '?') return ends_sentence(text, first);
    if (c == ',' || c == '.' || c == ':') {
        if (!ends_sentence(text, first)) return false;
        std::size_t after = scan::skip_blanks(text, first + 1);
        return after == text.size() || !is_digit(text[after]);
    }
    return false;
}

std::optional<std::uint32_t> count_after_keyword(std::string_view text, std::size_t after_keyword) {
    if (after_keyword >= text.size() || !is_separator(text[after_keyword])) return std::nullopt;
    std::size_t pos = after_keyword;
    while (pos < text.size() && is_separator(text[pos])) ++pos;
    auto count = positive_count_prefix(text.substr(pos));
    if (!count) return std::nullopt;
    // The remainder is a suffix of the text, so its length gives the offset just past the digits.
    std::size_t end = text.size() - count->second.size();

    std::size_t slash = scan::skip_blanks(text, end);
    if (slash < text.size() && text[slash] == '/') {
        std::size_t second_at = scan::skip_blanks(text, slash + 1);
        auto total = positive_count_prefix(text.substr(second_at));
        // "2/5" yields 2, while "5/2" and "2/x" give up this occurrence altogether instead of
        // falling back to the first number.
        if (!total || total->first < count->first) return std::nullopt;
        end = text.size() - total->second.size();
    }
    if (!count_ends_here(text, end)) return std::nullopt;
    return count->first;
}

std::optional<ErrorFieldDiagnostic> base_diagnostic(const json::Map& value) {
    if (value.is_null()) return std::nullopt;
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        return ErrorFieldDiagnostic{text, extract_retry_attempt(text)};
    }
    if (value.is_object()) {
        for (const char* member : {"message", "error"}) {
            auto it = value.find(member);
            if (it == value.end()) continue;
            // A null or blank member yields nothing, so a blank "message" still lets "error"
            // speak.
            if (auto inner = error_field_diagnostic(*it)) return inner;
        }
        json::Map summary = json::Map::object();
        for (const char* key : {"code", "status", "status_code", "type", "request_id", "response_id"}) {
            auto it = value.find(key);
            // Nested objects, arrays and nulls are left out, which keeps the summary flat.
            if (it != value.end() && (it->is_boolean() || it->is_number() || it->is_string())) summary[key] = *it;
        }
        if (!summary.empty()) return ErrorFieldDiagnostic{json::dump(summary), std::nullopt};
    }
    return ErrorFieldDiagnostic{"structured_error", std::nullopt};
}

}  // namespace

std::optional<std::pair<std::uint32_t, std::string_view>> positive_count_prefix(std::string_view text) {
    std::size_t digits = 0;
    std::uint64_t value = 0;
    while (digits < text.size() && is_digit(text[digits])) {
        // The value stops growing once it passes 32 bits, so a digit run of any length is walked
        // to its end without overflowing 64 bits, and the range check below still refuses it.
        if (value <= 0xFFFFFFFFu) value = value * 10 + static_cast<std::uint64_t>(text[digits] - '0');
        ++digits;
    }
    if (digits == 0 || value == 0 || value > 0xFFFFFFFFu) return std::nullopt;
    return std::pair{static_cast<std::uint32_t>(value), text.substr(digits)};
}

std::optional<std::uint32_t> extract_retry_attempt(std::string_view input) {
    std::string text = ascii_lower(input);
    for (std::string_view keyword : {std::string_view("retry"), std::string_view("attempt")}) {
        // An occurrence without a usable count does not end the search: in "retrying, retry 2" the
        // first match is followed by "i", and the second gives 2.
        for (std::size_t at = text.find(keyword); at != std::string::npos; at = text.find(keyword, at + 1)) {
            if (!starts_word(text, at)) continue;
            if (auto count = count_after_keyword(text, at + keyword.size())) return count;
        }
    }
    return std::nullopt;
}

std::optional<ErrorFieldDiagnostic> error_field_diagnostic(const json::Map& value) {
    auto diagnostic = base_diagnostic(value);
    if (!diagnostic || unicode::trim(diagnostic->text).empty()) return std::nullopt;
    // An identifier the text already holds, from a nested level or the scalar summary, is not
    // repeated. Appending comes before sanitizing, so the addition passes through the same step as
    // the rest.
    if (auto id = protocol_identifier(value); id && diagnostic->text.find(id->identifier) == std::string::npos)
        diagnostic->text += " (" + id->kind + ": " + id->identifier + ")";
    diagnostic->text = sanitize_diagnostic_text(diagnostic->text);
    return diagnostic;
}

}  // namespace quarn::history
