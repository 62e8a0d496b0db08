#include "diagnostics/proxy_lines.hpp"

#include <array>

#include "platform/base/unicode.hpp"

namespace quarn::history {

std::vector<std::string> system_proxy_lines(std::string_view output) {
    constexpr std::array<std::string_view, 4> marks{"Enable", "Proxy", "Port", "PAC"};
    std::vector<std::string> kept;
    std::size_t start = 0;
    while (start <= output.size() && kept.size() < system_proxy_lines_kept) {
        std::size_t end = output.find('\n', start);
        if (end == std::string_view::npos) end = output.size();
        std::string_view line = unicode::trim(output.substr(start, end - start));
        for (std::string_view mark : marks)
            if (line.find(mark) != std::string_view::npos) {
                kept.emplace_back(line);
                break;
            }
        start = end + 1;
    }
    return kept;
}

}  // namespace quarn::history
