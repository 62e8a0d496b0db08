// The GUI test binaries' entry: as test_main.cpp, and an X server with a window manager of this process's
// own for the tests it runs (a listing of the tests needs none).
#include <gmock/gmock.h>

#include <cstdio>
#include <exception>
#include <optional>

#include "platform/base/signals.hpp"
#include "support/own_display.hpp"

int main(int argc, char** argv) {
    quarn::ignore_sigpipe();
    ::testing::InitGoogleMock(&argc, argv);
    std::optional<quarn::testkit::OwnDisplay> display;
    if (!GTEST_FLAG_GET(list_tests)) {
        try {
            display.emplace();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "no display for the GUI tests: %s\n", e.what());
            return 1;
        }
    }
    return RUN_ALL_TESTS();
}
