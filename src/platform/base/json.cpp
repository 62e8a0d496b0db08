#include "platform/base/json.hpp"

#include <set>
#include <vector>

namespace quarn::json {
namespace {

constexpr auto replace_invalid = nlohmann::json::error_handler_t::replace;

// nlohmann's messages start with "[json.exception.parse_error.101] "; the rest is the useful part.
std::string without_exception_tag(const char* what) {
    std::string_view text = what;
    if (!text.empty() && text.front() == '[') {
        if (auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
    }
    return std::string(text);
}

struct DuplicateKey {
    std::string key;
};

struct TooDeep {};

template <typename J>
Result<J> parse_checked(std::string_view text, bool refuse_duplicates) {
    std::vector<std::set<std::string>> open_objects;
    auto check_keys = [&](int depth, nlohmann::json::parse_event_t event, J& parsed) {
        using E = nlohmann::json::parse_event_t;
        if ((event == E::object_start || event == E::array_start) && depth >= max_strict_depth) throw TooDeep{};
        if (event == E::object_start) {
            open_objects.emplace_back();
        } else if (event == E::object_end) {
            open_objects.pop_back();
        } else if (event == E::key && !open_objects.empty()) {
            auto key = parsed.template get<std::string>();
            if (!open_objects.back().insert(key).second) throw DuplicateKey{std::move(key)};
        }
        return true;
    };
    try {
        if (refuse_duplicates) return J::parse(text.begin(), text.end(), check_keys);
        return J::parse(text.begin(), text.end());
    } catch (const TooDeep&) {
        return fail("nested deeper than " + std::to_string(max_strict_depth) + " levels");
    } catch (const DuplicateKey& dup) {
        return fail("duplicate key " + J(dup.key).dump(-1, ' ', false, replace_invalid));
    } catch (const nlohmann::json::exception& e) {
        return fail(without_exception_tag(e.what()));
    }
}

}  // namespace

std::string string_text(std::string_view text) { return dump(Map(std::string(text))); }
std::string string_text_or_null(const std::optional<std::string>& text) {
    return text ? string_text(*text) : std::string("null");
}

std::string dump(const Map& value) { return value.dump(-1, ' ', false, replace_invalid); }
std::string dump(const Record& value) { return value.dump(-1, ' ', false, replace_invalid); }
std::string dump_pretty(const Map& value, int indent) { return value.dump(indent, ' ', false, replace_invalid); }
std::string dump_pretty(const Record& value, int indent) { return value.dump(indent, ' ', false, replace_invalid); }

Result<Map> parse_strict(std::string_view text) { return parse_checked<Map>(text, true); }
Result<Record> parse_strict_ordered(std::string_view text) { return parse_checked<Record>(text, true); }
Result<Map> parse(std::string_view text) { return parse_checked<Map>(text, false); }

}  // namespace quarn::json
