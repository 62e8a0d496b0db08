/*
 * Turns a free text into one masked, shortened line. The finders all run over the same unchanged
 * string and only collect spans, then one mask call applies them; the address pass and the cut
 * work on the masked result.
 */
#include "history/text/redaction.hpp"

#include "history/text/passes.hpp"
#include "platform/base/utf8.hpp"

namespace quarn::history {

std::string sanitize_diagnostic_text(std::string_view input) {
    std::string text = utf8::repair(input);
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';

    passes::Spans spans;
    passes::find_bearer_credentials(text, "authorization: bearer", spans);
    passes::find_bearer_credentials(text, "bearer", spans);
    for (std::string_view needle : {"access_token=", "refresh_token=", "api_key=", "token="})
        passes::find_parameter_values(text, needle, spans);
    passes::find_basic_credentials(text, spans);
    passes::find_secret_assignments(text, spans);
    passes::find_jwts(text, spans);
    passes::find_sk_keys(text, spans);
    passes::mask(text, spans);

    passes::reduce_web_addresses(text);
    // The cut comes last, so a secret lying across the limit has been seen whole by then.
    text.resize(utf8::prefix_bytes(text, diagnostic_text_max_chars));
    return text;
}

}  // namespace quarn::history
