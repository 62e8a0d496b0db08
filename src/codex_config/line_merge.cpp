#include "codex_config/line_merge.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quarn::codex_config {
namespace {

// Above this many cells the middle of two texts is not compared line by line: all of it counts as changed.
constexpr std::size_t max_table_cells = 16u << 20;

struct Line {
    std::string_view content;  // without the line break
    std::string_view raw;      // with it
};

std::vector<Line> lines_of(std::string_view text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        std::string_view raw = text.substr(start, end - start);
        std::string_view content = raw;
        if (content.ends_with('\n')) content.remove_suffix(1);
        if (content.ends_with('\r') && lf != std::string_view::npos) content.remove_suffix(1);
        lines.push_back({content, raw});
        start = end;
    }
    return lines;
}

// For each line of `a`, the line of `b` it is matched with in a longest common subsequence, or -1.
std::vector<long> match(const std::vector<Line>& a, const std::vector<Line>& b) {
    std::vector<long> matched(a.size(), -1);
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head].content == b[head].content) {
        matched[head] = static_cast<long>(head);
        ++head;
    }
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail].content == b[b.size() - 1 - tail].content) {
        matched[a.size() - 1 - tail] = static_cast<long>(b.size() - 1 - tail);
        ++tail;
    }
    std::size_t n = a.size() - head - tail, m = b.size() - head - tail;
    if (n == 0 || m == 0 || (n + 1) * (m + 1) > max_table_cells) return matched;
    // length[i][j]: the longest common subsequence of a[head+i..] and b[head+j..] in the middle.
    std::vector<std::uint32_t> length((n + 1) * (m + 1), 0);
    auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return length[i * (m + 1) + j]; };
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            at(i, j) = a[head + i].content == b[head + j].content ? at(i + 1, j + 1) + 1
                                                                    : std::max(at(i + 1, j), at(i, j + 1));
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
        if (a[head + i].content == b[head + j].content) {
            matched[head + i] = static_cast<long>(head + j);
            ++i, ++j;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
    return matched;
}

using Span = std::vector<Line>;

bool same(const Span& x, const Span& y) {
    return std::ranges::equal(x, y, [](const Line& l, const Line& r) { return l.content == r.content; });
}

// Where `inner` stands as a whole run of lines inside `outer`, if it does.
std::optional<std::size_t> find_run(const Span& outer, const Span& inner) {
    if (inner.size() > outer.size()) return std::nullopt;
    for (std::size_t at = 0; at + inner.size() <= outer.size(); ++at)
        if (std::equal(inner.begin(), inner.end(), outer.begin() + static_cast<long>(at),
                       [](const Line& l, const Line& r) { return l.content == r.content; }))
            return at;
    return std::nullopt;
}

struct Piece {
    Line line;
    bool from_ours;
};

void append(std::vector<Piece>& out, const Span& lines, bool from_ours, std::size_t from = 0,
            std::size_t to = static_cast<std::size_t>(-1)) {
    to = std::min(to, lines.size());
    for (std::size_t i = from; i < to; ++i) out.push_back({lines[i], from_ours});
}

// One changed region: base B, ours O, theirs T. False on a conflict.
bool resolve(const Span& b, const Span& o, const Span& t, std::vector<Piece>& out) {
    if (same(o, b)) return append(out, t, false), true;
    if (same(t, b) || same(o, t)) return append(out, o, true), true;
    if (b.empty()) {
        append(out, o, true);
        append(out, t, false);
        return true;
    }
    // Theirs only added lines around the base region: ours replaces the region, their additions stay.
    if (auto at = find_run(t, b)) {
        append(out, t, false, 0, *at);
        append(out, o, true);
        append(out, t, false, *at + b.size());
        return true;
    }
    if (auto at = find_run(o, b)) {
        append(out, o, true, 0, *at);
        append(out, t, false);
        append(out, o, true, *at + b.size());
        return true;
    }
    return false;
}

Span slice(const std::vector<Line>& lines, std::size_t from, std::size_t to) {
    return Span(lines.begin() + static_cast<long>(from), lines.begin() + static_cast<long>(to));
}

}  // namespace

std::optional<std::string> merge_lines(std::string_view base, std::string_view ours, std::string_view theirs) {
    auto b = lines_of(base), o = lines_of(ours), t = lines_of(theirs);
    auto bo = match(b, o), bt = match(b, t);
    std::vector<Piece> out;
    std::size_t i = 0, oi = 0, ti = 0;
    while (i < b.size() || oi < o.size() || ti < t.size()) {
        std::size_t k = i;
        while (k < b.size() && (bo[k] < 0 || bt[k] < 0)) ++k;
        if (k < b.size() && k == i && static_cast<std::size_t>(bo[k]) == oi &&
            static_cast<std::size_t>(bt[k]) == ti) {
            out.push_back({o[oi], true});
            ++i, ++oi, ++ti;
            continue;
        }
        std::size_t o_end = k < b.size() ? static_cast<std::size_t>(bo[k]) : o.size();
        std::size_t t_end = k < b.size() ? static_cast<std::size_t>(bt[k]) : t.size();
        if (!resolve(slice(b, i, k), slice(o, oi, o_end), slice(t, ti, t_end), out)) return std::nullopt;
        i = k, oi = o_end, ti = t_end;
    }

    std::size_t first_break = ours.find('\n');
    std::string_view eol = first_break != std::string_view::npos && first_break > 0 && ours[first_break - 1] == '\r'
                               ? "\r\n"
                               : "\n";
    bool final_break = ours.empty() ? theirs.ends_with('\n') : ours.ends_with('\n');
    std::string text;
    for (std::size_t p = 0; p < out.size(); ++p) {
        const Piece& piece = out[p];
        bool last = p + 1 == out.size();
        if (piece.from_ours && piece.line.raw.ends_with('\n') && !last) {
            text += piece.line.raw;
            continue;
        }
        text += piece.line.content;
        if (!last || final_break) {
            if (piece.from_ours && piece.line.raw.ends_with('\n'))
                text += piece.line.raw.substr(piece.line.content.size());
            else
                text += eol;
        }
    }
    return text;
}

}  // namespace quarn::codex_config
