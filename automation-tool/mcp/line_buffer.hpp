// line_buffer.hpp — the server's framing: bytes go in, whole lines come out.
// A line ends with a line feed, which is not part of it; one carriage return before it is stripped.
// Text after the last line feed waits for more bytes (at end of input it is simply never taken).
// A line longer than the cap is not kept: it comes out once as an `overlong` line with empty text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::automation::mcp {

class LineBuffer {
public:
    static constexpr std::size_t default_cap = 64u << 20;
    explicit LineBuffer(std::size_t cap = default_cap) : m_cap(cap) {}

    struct Line {
        std::string text{};
        bool overlong{};
    };

    void append(std::string_view bytes);
    // The next complete line, none until a line feed arrives.
    std::optional<Line> next();
    void clear();

private:
    std::size_t m_cap;
    std::string m_buffer;
    std::size_t m_start = 0;    // where the next line begins; what lies before it was taken
    std::size_t m_scanned = 0;  // bytes of m_buffer known to hold no line feed
    bool m_skipping = false;    // inside an overlong line, dropping bytes up to its line feed
};

}  // namespace quarn::automation::mcp
