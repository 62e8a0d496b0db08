#include "mcp/line_buffer.hpp"

#include <algorithm>

namespace quarn::automation::mcp {

void LineBuffer::append(std::string_view bytes) {
    m_buffer.append(bytes);
}

std::optional<LineBuffer::Line> LineBuffer::next() {
    std::size_t end = m_buffer.find('\n', std::max(m_start, m_scanned));
    if (end == std::string::npos) {
        // Taken lines leave the buffer only now, once per read, not once per line.
        m_buffer.erase(0, m_start);
        m_start = 0;
        if (m_buffer.size() > m_cap) {
            // Keep nothing of a line that can no longer be served; its end is still awaited.
            m_skipping = true;
            m_buffer.clear();
        }
        m_scanned = m_buffer.size();
        return std::nullopt;
    }
    Line line;
    if (m_skipping || end - m_start > m_cap) {
        line.overlong = true;
    } else {
        line.text.assign(m_buffer, m_start, end - m_start);
        if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    }
    m_start = end + 1;
    m_skipping = false;
    return line;
}

void LineBuffer::clear() {
    m_buffer.clear();
    m_start = 0;
    m_scanned = 0;
    m_skipping = false;
}

}  // namespace quarn::automation::mcp
