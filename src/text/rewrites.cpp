// The rewrites that apply what the finders found: masking, then the reduction of web addresses.
#include <algorithm>

#include "text/endpoint.hpp"
#include "text/passes.hpp"
#include "text/redaction.hpp"

namespace quarn::history::passes {

using scan::npos;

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
    while ((pos = scan::find(in, "://", pos)) != npos) {
        std::size_t begin = pos >= 5 && in.substr(pos - 5, 5) == "https"  ? pos - 5
                            : pos >= 4 && in.substr(pos - 4, 4) == "http" ? pos - 4
                                                                          : npos;
        if (begin == npos) {
            pos += 3;
            continue;
        }
        std::size_t end = scan::value_end(in, begin, scan::ValueEnd::address);
        std::optional<std::string> reduced = sanitize_endpoint(in.substr(begin, end - begin));
        out.replace(begin, end, reduced ? std::string_view(*reduced) : redacted_url);
        pos = end;
    }
    out.finish(text);
}

}  // namespace quarn::history::passes
