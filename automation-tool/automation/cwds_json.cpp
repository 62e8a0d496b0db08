/*
 * Converts a list of folder strings to JSON array text and back. Writing is done by hand, code
 * point by code point, because the stored text must use one exact set of escapes. Reading goes
 * through the general JSON parser and is lenient, so it reports no errors.
 */
#include "automation/cwds_json.hpp"

#include "platform/base/json.hpp"
#include "platform/base/utf8.hpp"

namespace quarn::automation {
namespace {

constexpr char hex_digits[] = "0123456789abcdef";

void append_string(std::string& out, std::string_view s) {
    out += '"';
    for (std::size_t pos = 0; pos < s.size();) {
        std::size_t at = pos;
        auto decoded = utf8::decode_one(s, pos);
        if (!decoded) {
            // The loop has no step of its own and relies on decode_one to move pos past bad input
            // as well.
            out += "\\ufffd";
            continue;
        }
        switch (char32_t cp = *decoded) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (cp < 0x20 || cp == '<' || cp == '>' || cp == '&') {
                    out += "\\u00";
                    out += hex_digits[cp >> 4];
                    out += hex_digits[cp & 0xF];
                } else if (cp == 0x2028 || cp == 0x2029) {
                    out += cp == 0x2028 ? "\\u2028" : "\\u2029";
                } else {
                    // Copies the source bytes from at to pos unchanged, so valid UTF-8 needs no
                    // encoding again.
                    out.append(s.substr(at, pos - at));
                }
        }
    }
    out += '"';
}

}  // namespace

std::string encode_cwds(const std::vector<std::string>& cwds) {
    std::string out = "[";
    for (std::size_t i = 0; i < cwds.size(); ++i) {
        if (i) out += ',';
        append_string(out, cwds[i]);
    }
    return out + "]";
}

std::vector<std::string> decode_cwds(std::string_view text) {
    // Repair comes before parsing, so the parser works on the repaired text, not on the raw column
    // bytes.
    auto value = json::parse(utf8::repair(text));
    std::vector<std::string> cwds;
    if (!value || !value->is_array()) return cwds;
    for (const auto& item : *value)
        if (item.is_string()) cwds.push_back(item.get<std::string>());
    return cwds;
}

}  // namespace quarn::automation
