#include "account/device_identity.hpp"

#include <gmock/gmock.h>

#include "account_kit.hpp"
#include "support/stand_ins.hpp"

using namespace quarn;
using ::testing::MatchesRegex;

TEST(DeviceIdentity, NewIdIsStoredOnceAndKept) {
    testkit::AccountWorld world;
    std::string first = account::device_id_get_or_create();
    EXPECT_THAT(first, MatchesRegex("[0-9a-f]{32,64}"));
    EXPECT_EQ(world.store->peek("device_id"), first);
    EXPECT_EQ(account::device_id_get_or_create(), first);

    // Upper-case letters would not match the pattern of a new id, so a stored value is not held to
    // that form.
    ASSERT_TRUE(world.store->set("device_id", "0123456789ABCDEF"));  // 16 bytes: taken as it is
    EXPECT_EQ(account::device_id_get_or_create(), "0123456789ABCDEF");
    ASSERT_TRUE(world.store->set("device_id", "0123456789abcde"));  // 15 bytes: replaced
    std::string replaced = account::device_id_get_or_create();
    EXPECT_NE(replaced, "0123456789abcde");
    EXPECT_EQ(world.store->peek("device_id"), replaced);
}

TEST(DeviceIdentity, ReadFailureNeverOverwritesTheStoredId) {
    testkit::AccountWorld world;
    ASSERT_TRUE(world.store->set("device_id", "stored-device-id-0001"));
    world.store->fail_on("device_id", "keyring locked");
    std::string id = account::device_id_get_or_create();
    EXPECT_THAT(id, MatchesRegex("[0-9a-f]{32,64}"));
    EXPECT_EQ(world.store->peek("device_id"), "stored-device-id-0001");
}

// Locked, the page gets the store's answer instead of an id made up for the call; any other read
// failure still gives one (the header users never fail). Nothing is stored either way.
TEST(DeviceIdentity, ALockedStoreGivesThePageNoMadeUpId) {
    testkit::AccountWorld world;
    ASSERT_TRUE(world.store->set("device_id", "stored-device-id-0001"));
    world.store->set_locked(true);
    auto identity = account::device_identity();
    ASSERT_FALSE(identity) << json::dump(*identity);
    EXPECT_EQ(identity.error(), secret_store_locked);
    EXPECT_THAT(account::device_id_get_or_create(), MatchesRegex("[0-9a-f]{32,64}"));

    // Unlocked first, so that the next read fails for a reason other than the lock.
    world.store->set_locked(false);
    world.store->fail_on("device_id", "no secret service");
    identity = account::device_identity();
    ASSERT_TRUE(identity) << identity.error();
    EXPECT_THAT(std::string((*identity)["device_id"]), MatchesRegex("[0-9a-f]{32,64}"));

    world.store->clear_failure("device_id");
    EXPECT_EQ(world.store->peek("device_id"), "stored-device-id-0001");
    EXPECT_EQ((*account::device_identity())["device_id"], "stored-device-id-0001");
}

TEST(DeviceIdentity, HostNameFallsBackFromScutilToHostname) {
    testkit::AccountWorld world;
    testkit::StandIns tools;
    // The escapes are the UTF-8 bytes of ’. Outer blanks and the newline are cut, the blank inside
    // the name stays.
    tools.add("scutil", "printf '  Mia\\xE2\\x80\\x99s Mac \\n'");
    tools.add("hostname", "echo from-hostname");
    EXPECT_EQ(account::host_name(), "Mia’s Mac");
    EXPECT_EQ(tools.calls("scutil").at(0), (std::vector<std::string>{"--get", "ComputerName"}));

    // The second add replaces the first tool; blank output with exit status 1 sends the lookup on
    // to hostname.
    tools.add("scutil", "printf '  \\n'; exit 1");
    EXPECT_EQ(account::host_name(), "from-hostname");

    // A directory that does not exist hides both tools, and the name becomes empty rather than an
    // error.
    world.home.env().set("PATH", tools.dir().string() + "-missing");
    EXPECT_EQ(account::host_name(), "");
    auto identity = account::device_identity();
    ASSERT_TRUE(identity) << identity.error();
    // A find result of 0 means the dump starts with device_id, so the place of that key is checked
    // too.
    EXPECT_EQ(json::dump(*identity).find("{\"device_id\":"), 0u);
    EXPECT_EQ((*identity)["device_name"], "");
}
