/*
 * Checks the stored launch arguments: set_launch_args replaces the list, from argc and argv or
 * from a vector, and launch_argument returns what follows a prefix.
 */
#include "platform/base/launch_args.hpp"

#include <gtest/gtest.h>

using namespace quarn;

TEST(LaunchArgs, ProgramNameIsLeftOut) {
    const char* argv[] = {"/usr/bin/quarn", "--a", "b"};
    set_launch_args(3, argv);
    EXPECT_EQ(launch_args(), (std::vector<std::string>{"--a", "b"}));
}

TEST(LaunchArgs, FirstValidArgumentWithThePrefixDecides) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::optional<std::string> value;
    };
    // An empty value is a result of its own: "--x=" gives "" and ends the search, whereas no match
    // gives nullopt. Only an argument that is not valid UTF-8 is passed over for a later one.
    const Case cases[] = {
        {"no such argument", {"--other=1"}, std::nullopt},
        {"value after the prefix", {"--other", "--x=fallback"}, "fallback"},
        {"empty value still counts", {"--x=", "--x=late"}, ""},
        {"first of two wins", {"--x=one", "--x=two"}, "one"},
        {"blanks are kept", {"--x= a "}, " a "},
        {"not UTF-8 is skipped", {"--x=\xff\xfe", "--x=good"}, "good"},
        {"prefix must start the argument", {"a--x=1"}, std::nullopt},
        {"the bare flag is no match", {"--x"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_launch_args(c.args);
        EXPECT_EQ(launch_argument("--x="), c.value);
    }
}
