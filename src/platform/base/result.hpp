// result.hpp — errors as values: Result<T> holds a value or a human-readable error text.
// TRY(expr) returns the error of a failed Result from the enclosing function unchanged and
// otherwise yields the value, so fallible steps read as a straight line.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace quarn {

// std::expected is not [[nodiscard]] in libstdc++ 12; deriving lets a dropped error fail the build.
template <typename T>
class [[nodiscard]] Result : public std::expected<T, std::string> {
public:
    using std::expected<T, std::string>::expected;
    Result(std::expected<T, std::string> other) : std::expected<T, std::string>(std::move(other)) {}
};

// Shorthand for the failing side: `return fail("open " + path + ": " + reason);`
inline std::unexpected<std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

}  // namespace quarn

// GNU statement expression: the value of a successful Result, or an early return of its error.
#define TRY(expr)                                                                   \
    __extension__({                                                                 \
        auto&& try_result_ = (expr);                                                \
        if (!try_result_) [[unlikely]]                                              \
            return std::unexpected(std::move(try_result_).error());                 \
        std::move(try_result_).value();                                             \
    })
