// private_network_test.hpp — a fixture base whose test runs in a network of its own, entered before the
// fixture's members open their sockets: a fixed port (the bridge's, DevTools') is then the test's alone,
// even while another run on the same machine holds it.
#pragma once

#include <gtest/gtest.h>

#include "support/codex_cli.hpp"

namespace quarn::testkit {

class PrivateNetworkTest : public ::testing::Test {
protected:
    PrivateNetworkTest() : m_private_network(enter_private_network()) {}
    void SetUp() override { ASSERT_TRUE(m_private_network); }

private:
    ::testing::AssertionResult m_private_network;
};

}  // namespace quarn::testkit
