// The fixed needles of the redaction, the masking and the address reduction.
#include <algorithm>

#include "history/text/endpoint.hpp"
#include "history/text/passes.hpp"
#include "history/text/redaction.hpp"

namespace quarn::history::passes {

using scan::npos;

void find_bearer_credentials(std::string_view in, std::string_view needle, Spans& spans) {
    scan::FoldedSearch search(in, needle);
    std::size_t pos = 0;
    while ((pos = search.next(pos)) != npos) {
        std::size_t after = pos + needle.size();
        // Any run of white space may separate the scheme from its credential, line breaks included.
        std::size_t value = scan::skip_white_space(in, after);
        if (value == after) {
            pos = after;
            continue;
        }
        // "Bearer Bearer abc", as some clients send it: the credential is after the last scheme word.
        while (true) {
            std::size_t word = scan::matches_at(in, value, "bearer") ? 6 : scan::matches_at(in, value, "basic") ? 5 : 0;
            std::size_t next = word ? scan::skip_white_space(in, value + word) : value;
            if (next == value + word) break;
            value = next;
        }
        if (scan::marker_at(in, value)) {
            pos = value + redacted_value.size();
            continue;
        }
        std::size_t end = scan::value_end(in, value, scan::ValueEnd::bearer);
        spans.push_back({value, end});
        pos = end;
    }
}

void find_parameter_values(std::string_view in, std::string_view needle, Spans& spans) {
    scan::FoldedSearch search(in, needle);
    std::size_t pos = 0;
    while ((pos = search.next(pos)) != npos) {
        std::size_t after = pos + needle.size();
        std::size_t value = scan::skip_blanks(in, after);
        if (scan::marker_at(in, value)) {
            pos = value + redacted_value.size();
            continue;
        }
        // token="…" must not leave the quoted secret behind an inserted marker.
        if (scan::Quoted quoted; scan::quoted_at(in, value, quoted)) {
            if (scan::marker_at(in, quoted.content_begin)) {
                pos = quoted.content_begin + redacted_value.size();
                continue;
            }
            spans.push_back({quoted.content_begin, quoted.content_end});
            pos = quoted.content_end;
            continue;
        }
        std::size_t end = scan::value_end(in, value, scan::ValueEnd::parameter);
        if (end == value) value = end = after;  // an empty value still gets the marker, right after "="
        spans.push_back({value, end});
        pos = end;
    }
}

void mask(std::string& text, Spans& spans) {
    if (spans.empty()) return;
    std::ranges::stable_sort(spans, {}, &scan::Span::begin);
    std::string_view in = text;
    scan::Splicer out(in);
    scan::Span run = spans.front();
    for (const scan::Span& span : spans) {
        if (span.begin <= run.end) {
            run.end = std::max(run.end, span.end);
            continue;
        }
        out.replace(run.begin, run.end, redacted_value);
        run = span;
    }
    out.replace(run.begin, run.end, redacted_value);
    out.finish(text);
}

void reduce_web_addresses(std::string& text) {
    std::string_view in = text;
    scan::Splicer out(in);
    std::size_t pos = 0;
    while ((pos = in.find("http", pos)) != npos) {
        if (!scan::web_address_at(in, pos)) {
            ++pos;
            continue;
        }
        std::size_t end = scan::value_end(in, pos, scan::ValueEnd::address);
        std::optional<std::string> reduced = sanitize_endpoint(in.substr(pos, end - pos));
        out.replace(pos, end, reduced ? std::string_view(*reduced) : redacted_url);
        pos = end;
    }
    out.finish(text);
}

}  // namespace quarn::history::passes
