#include "text/redaction.hpp"

#include "text/passes.hpp"
#include "platform/base/utf8.hpp"

namespace quarn::history {

std::string sanitize_diagnostic_text(std::string_view input) {
    std::string text = utf8::repair(input);
    for (char line_break : {'\r', '\n'})
        for (std::size_t pos = text.find(line_break); pos != std::string::npos; pos = text.find(line_break, pos + 1))
            text[pos] = ' ';

    passes::Spans spans;
    // Asked before the mask: it is what the address reduction needs to know, as the text came.
    bool has_scheme_separator = text.find("://") != std::string::npos;
    passes::Deferreds deferred;
    passes::find_secret_assignments(text, spans, deferred);
    passes::find_scheme_credentials(text, spans);
    passes::find_user_info(text, spans);
    passes::find_jwts(text, spans);
    passes::find_sk_keys(text, spans);
    passes::settle_deferred(deferred, spans);
    passes::mask(text, spans);

    if (has_scheme_separator) passes::reduce_web_addresses(text);
    text.resize(utf8::prefix_bytes(text, diagnostic_text_max_chars));
    return text;
}

void mask_held_secret(std::string& text, std::string_view secret) {
    if (secret.size() < 8) return;
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
        text.replace(at, secret.size(), redacted_value);
}

}  // namespace quarn::history
