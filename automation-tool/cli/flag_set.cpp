#include "cli/flag_set.hpp"

namespace quarn::automation::cli {

void FlagSet::text(std::string name, std::string* target, std::string help) {
    target->clear();
    m_flags[std::move(name)] = Flag{.target = target, .help = std::move(help)};
}

void FlagSet::list(std::string name, std::vector<std::string>* target, std::string help) {
    m_flags[std::move(name)] = Flag{.target = target, .help = std::move(help)};
}

FlagSet::Parse FlagSet::parse(const std::vector<std::string>& args) {
    for (std::size_t next = 0; next < args.size();) {
        const std::string& arg = args[next];
        if (arg.size() < 2 || arg[0] != '-') break;
        std::size_t dashes = arg[1] == '-' ? 2 : 1;
        if (dashes == 2 && arg.size() == 2) break;  // "--" ends the flags
        std::string_view name = std::string_view(arg).substr(dashes);
        if (name.empty() || name[0] == '-' || name[0] == '=')
            return {.outcome = Outcome::malformed, .message = "bad flag syntax: " + arg};
        ++next;

        std::string_view value;
        bool has_value = false;
        if (std::size_t equals = name.find('=', 1); equals != std::string_view::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            has_value = true;
        }
        auto flag = m_flags.find(name);
        if (flag == m_flags.end()) {
            if (name == "h" || name == "help") return {.outcome = Outcome::help};
            return {.outcome = Outcome::malformed, .message = "flag provided but not defined: -" + std::string(name)};
        }
        if (!has_value && next < args.size()) {
            value = args[next++];
            has_value = true;
        }
        if (!has_value)
            return {.outcome = Outcome::malformed, .message = "flag needs an argument: -" + std::string(name)};

        if (auto* single = std::get_if<std::string*>(&flag->second.target))
            (*single)->assign(value);
        else
            std::get<std::vector<std::string>*>(flag->second.target)->emplace_back(value);
    }
    return {};
}

std::string FlagSet::usage() const {
    std::string text = "Usage of " + m_name + ":\n";
    for (const auto& [name, flag] : m_flags) {
        bool is_list = std::holds_alternative<std::vector<std::string>*>(flag.target);
        text += "  -" + name + (is_list ? " value" : " string") + "\n    \t" + flag.help + "\n";
    }
    return text;
}

}  // namespace quarn::automation::cli
