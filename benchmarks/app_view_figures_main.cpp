// app_view_figures' entry. A run touches nothing beside it: the program re-runs itself under the test
// kit's private Secret Service (a D-Bus session, keyring and home of its own) unless it runs there
// already, enters a network of its own (loopback only, so the loopback organisation's fixed port is its
// alone) and starts its own X server and window manager.
#include <gmock/gmock.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

#include "platform/base/signals.hpp"
#include "support/codex_cli.hpp"
#include "support/own_display.hpp"

int main(int argc, char** argv) {
    if (!std::getenv("QUARN_TEST_SECRET_SERVICE_BUS")) {
        std::vector<char*> again{const_cast<char*>(QUARN_WITH_SECRET_SERVICE)};
        again.insert(again.end(), argv, argv + argc);
        again.push_back(nullptr);
        ::execv(again[0], again.data());
        std::fprintf(stderr, "cannot run %s: %s\n", QUARN_WITH_SECRET_SERVICE, std::strerror(errno));
        return 1;
    }
    quarn::ignore_sigpipe();
    ::testing::InitGoogleMock(&argc, argv);
    std::optional<quarn::testkit::OwnDisplay> display;
    if (!GTEST_FLAG_GET(list_tests)) {
        if (auto network = quarn::testkit::enter_private_network(); !network) {
            std::fprintf(stderr, "no network of the program's own: %s\n", network.message());
            return 1;
        }
        try {
            display.emplace();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "no display of the program's own: %s\n", e.what());
            return 1;
        }
    }
    return RUN_ALL_TESTS();
}
