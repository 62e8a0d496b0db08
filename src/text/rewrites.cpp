// The rewrites that apply what the finders found: masking, then the reduction of web addresses.
#include <algorithm>
#include <optional>

#include "text/endpoint.hpp"
#include "text/passes.hpp"
#include "text/redaction.hpp"

namespace quarn::history::passes {

using scan::npos;

namespace {

// Overlapping or touching spans become one run, kept at the front of the same list.
void merge_into_runs(Spans& spans) {
    if (spans.empty()) return;
    // Spans with the same start merge whatever their order, so the sort need not be stable.
    std::ranges::sort(spans, {}, &scan::Span::begin);
    std::size_t runs = 1;
    for (std::size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].begin <= spans[runs - 1].end)
            spans[runs - 1].end = std::max(spans[runs - 1].end, spans[i].end);
        else
            spans[runs++] = spans[i];
    }
    spans.resize(runs);
}

// The start of the masked text, at least `bytes` long unless the whole is shorter.
std::string masked_start(std::string_view text, const Spans& runs, std::size_t bytes) {
    std::string out;
    out.reserve(bytes + redacted_value.size());
    std::size_t kept = 0;
    auto keep = [&](std::size_t end) {
        out.append(text.substr(kept, std::min(end - kept, bytes - std::min(bytes, out.size()))));
    };
    for (const scan::Span& run : runs) {
        keep(run.begin);
        if (out.size() >= bytes) return out;
        out.append(redacted_value);
        kept = run.end;
    }
    keep(text.size());
    return out;
}

// The first `max_chars` characters of `in` with every http(s) address reduced to scheme, host, port and
// path; the text past them is not looked at. With `cut`, `in` is only the start of the text: an address
// that reaches its end may go on, and a "://" across the end is not seen, so its last bytes are not
// known to be plain text. None when those would be needed.
std::optional<std::string> reduce_web_addresses(std::string_view in, std::size_t max_chars, bool cut,
                                                bool has_addresses) {
    scan::Prefix out(max_chars);
    std::size_t copied = 0;
    std::size_t pos = 0;
    while (has_addresses && (pos = scan::find(in, "://", pos)) != npos) {
        std::size_t begin = pos >= 5 && in.substr(pos - 5, 5) == "https"  ? pos - 5
                            : pos >= 4 && in.substr(pos - 4, 4) == "http" ? pos - 4
                                                                          : npos;
        if (begin == npos) {
            pos += 3;
            continue;
        }
        if (!out.append(in.substr(copied, begin - copied))) return out.take();
        std::size_t end = scan::value_end(in, begin, scan::ValueEnd::address);
        if (cut && end == in.size()) return std::nullopt;
        std::optional<std::string> reduced = sanitize_endpoint(in.substr(begin, end - begin));
        if (!out.append(reduced ? std::string_view(*reduced) : redacted_url)) return out.take();
        copied = pos = end;
    }
    constexpr std::size_t longest_unseen_start = std::string_view("https://").size() - 1;
    std::size_t known = !cut ? in.size() : std::max(copied, in.size() - std::min(in.size(), longest_unseen_start));
    if (!out.append(in.substr(copied, known - copied)) || !cut) return out.take();
    return std::nullopt;
}

}  // namespace

std::string rewrite(std::string& text, Spans& spans, bool has_addresses, std::size_t max_chars) {
    merge_into_runs(spans);
    // The result is short: mostly the start of the masked text tells it, and only when that does not
    // suffice is a longer start, and at last the whole text, masked.
    for (std::size_t bytes = std::size_t{64} << 10; bytes < text.size() / 2; bytes *= 4) {
        std::string start = masked_start(text, spans, bytes);
        if (start.size() < bytes) return *reduce_web_addresses(start, max_chars, false, has_addresses);
        if (auto result = reduce_web_addresses(start, max_chars, true, has_addresses)) return std::move(*result);
    }
    scan::splice_in_place(text, spans, redacted_value);
    return *reduce_web_addresses(text, max_chars, false, has_addresses);
}

}  // namespace quarn::history::passes
