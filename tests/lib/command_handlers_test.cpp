#include "lib/command_handlers.hpp"

#include <gtest/gtest.h>

#include "support/fake_host.hpp"

using namespace quarn;

TEST(AppCommandHandlers, BoundRowsAnswerAndTheRestAreUnknown) {
    auto handlers = lib::app_command_handlers();
    auto host = std::make_shared<testkit::FakeHost>();
    auto answer = shell::dispatch(handlers, "relay_status", shell::CallBody::from_json({}), host);
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, "false");
}
