// The test binaries' entry: the same process set-up as the programs, then GoogleTest.
#include <gmock/gmock.h>

#include "platform/base/signals.hpp"

int main(int argc, char** argv) {
    quarn::ignore_sigpipe();
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
