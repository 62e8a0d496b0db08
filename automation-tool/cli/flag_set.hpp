// flag_set.hpp — the sub-commands' flags: single- or double-dash long names, a value after "=" or in
// the next argument (whatever it begins with), parsing stops at "--", "-" or the first non-flag.
// Failures carry the message line; the caller prints it, then usage(), and exits with status 2.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarn::automation::cli {

class FlagSet {
public:
    explicit FlagSet(std::string name) : m_name(std::move(name)) {}

    // Binds `target` and resets it to the empty text; the last value given wins.
    void text(std::string name, std::string* target, std::string help);
    // Appends every value given, empty ones included.
    void list(std::string name, std::vector<std::string>* target, std::string help);

    enum class Outcome { parsed, help, malformed };
    struct Parse {
        Outcome outcome{Outcome::parsed};
        std::string message{};  // for `malformed`, without a line feed
    };
    // Arguments after the flags are not read.
    Parse parse(const std::vector<std::string>& args);

    // "Usage of NAME:" and two lines per flag in name order, each line ending with a line feed.
    std::string usage() const;

private:
    struct Flag {
        std::variant<std::string*, std::vector<std::string>*> target{};
        std::string help{};
    };
    std::string m_name;
    std::map<std::string, Flag, std::less<>> m_flags;
};

}  // namespace quarn::automation::cli
