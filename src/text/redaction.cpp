#include "text/redaction.hpp"

#include "platform/base/utf8.hpp"
#include "text/passes.hpp"
#include "text/scan.hpp"

namespace quarn::history {

namespace {

// The one full-size copy the routine makes, repaired and on one line; the passes then work inside it.
std::string one_line(std::string_view input) {
    std::string text = utf8::is_valid(input) ? std::string(input) : utf8::repair(input);
    scan::replace_line_breaks(text);
    return text;
}

}  // namespace

std::string sanitize_diagnostic_text(std::string_view input) {
    std::string text = one_line(input);

    passes::Spans spans;
    // Asked before the mask: it is what the address reduction needs to know, as the text came.
    bool has_scheme_separator = scan::find(text, "://", 0) != scan::npos;
    passes::Deferreds deferred;
    passes::find_secret_assignments(text, spans, deferred);
    passes::find_scheme_credentials(text, spans);
    passes::find_user_info(text, spans);
    passes::find_jwts(text, spans);
    passes::find_sk_keys(text, spans);
    passes::settle_deferred(deferred, spans);
    return passes::rewrite(text, spans, has_scheme_separator, diagnostic_text_max_chars);
}

void mask_held_secret(std::string& text, std::string_view secret) {
    if (secret.size() < 8) return;
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
        text.replace(at, secret.size(), redacted_value);
}

}  // namespace quarn::history
