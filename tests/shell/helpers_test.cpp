#include <gmock/gmock.h>

#include <fstream>

#include "build_settings.hpp"
#include "platform/base/json.hpp"
#include "platform/paths.hpp"
#include "platform/time_stamp.hpp"
#include "shell/text.hpp"
#include "shell/version.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using quarn::testkit::ScopedEnv;

TEST(Paths, HomeIsTakenAsSetWithoutFallingBackOnEmpty) {
    ScopedEnv env;
    env.set("HOME", "");
    env.set("USERPROFILE", "/profile");
    EXPECT_EQ(shell::home(), std::filesystem::path(""));
    env.unset("HOME");
    EXPECT_EQ(shell::home(), std::filesystem::path("/profile"));
    env.unset("USERPROFILE");
    EXPECT_EQ(shell::home(), std::nullopt);
    env.set("HOME", "/h\xFF");  // not text: treated as unset
    EXPECT_EQ(shell::home(), std::nullopt);
}

TEST(Paths, CodexHomeKeepsItsBlanksUnlessBlank) {
    ScopedEnv env;
    env.set("HOME", "/home/u");
    struct Case {
        const char* name;
        std::optional<std::string> value;
        std::string expected;
    };
    const Case cases[] = {
        {"set", "/tmp/x", "/tmp/x"},
        {"blanks kept", "  /tmp/x  ", "  /tmp/x  "},
        {"blank falls back", " \t\u3000 ", "/home/u/.codex"},
        {"empty falls back", "", "/home/u/.codex"},
        {"unset falls back", std::nullopt, "/home/u/.codex"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value)
            env.set("CODEX_HOME", *c.value);
        else
            env.unset("CODEX_HOME");
        EXPECT_EQ(shell::codex_home(), std::filesystem::path(c.expected));
    }
    env.unset("CODEX_HOME");
    env.unset("HOME");
    env.unset("USERPROFILE");
    EXPECT_EQ(shell::codex_home(), std::nullopt);
}

TEST(TimeStamp, FormatsUtcToTheSecond) {
    EXPECT_EQ(shell::rfc3339_from_unix_seconds(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(shell::rfc3339_from_unix_seconds(-5), "1970-01-01T00:00:00Z");
    EXPECT_EQ(shell::rfc3339_from_unix_seconds(951782400), "2000-02-29T00:00:00Z");
    EXPECT_EQ(shell::rfc3339_from_unix_seconds(1772600767), "2026-03-04T05:06:07Z");
    EXPECT_EQ(shell::rfc3339_from_unix_seconds(253402300799), "9999-12-31T23:59:59Z");
    EXPECT_EQ(shell::rfc3339_from_unix_seconds(253402300800), "10000-01-01T00:00:00Z");
    EXPECT_THAT(shell::now_rfc3339(), ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"));
}

TEST(Text, TruncateCutsCharactersAndMarksTheCut) {
    EXPECT_EQ(shell::truncate_chars("abcdef", 3), "abc…(截断)");
    EXPECT_EQ(shell::truncate_chars("abc", 3), "abc");
    EXPECT_EQ(shell::truncate_chars("", 0), "");
    EXPECT_EQ(shell::truncate_chars("x", 0), "…(截断)");
    EXPECT_EQ(shell::truncate_chars("截断截断", 3), "截断截…(截断)");
    EXPECT_EQ(shell::truncate_chars("😀😀", 1), "😀…(截断)");
}

TEST(Version, ComparesDottedNumbers) {
    struct Case {
        const char *a, *b;
        bool lt;
    };
    const Case cases[] = {
        {"0.7.9", "0.7.10", true},  {"0.7.10", "0.7.9", false}, {"1.0", "1", false},
        {"1", "1.0.1", true},       {"1.0.0-rc1", "1.0.0", false}, {"1.2.3-beta", "1.2.1", true},
        {"v2", "0.0.1", true},      {"", "0.0.1", true},        {"1..2", "1.0.2", false},
        {"1.2.", "1.2", false},     {"+3", "2", false},         {"++3", "1", true},
        {"-1", "0", false},         {"1. 2", "1.1", true},
        {"18446744073709551615", "18446744073709551614", false},
        {"18446744073709551616", "1", true},  // out of range reads as 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " < " + c.b);
        EXPECT_EQ(shell::version_lt(c.a, c.b), c.lt);
    }
}

TEST(BuildSettings, AdminOriginComesFromTheSettingsFile) {
    auto settings = json::parse_strict(quarn::testkit::read_file(QUARN_SOURCE_DIR "/config/build-settings.json"));
    ASSERT_TRUE(settings);
    EXPECT_EQ((*settings)["admin_origin"].get<std::string>(), build_settings::admin_origin);
}
