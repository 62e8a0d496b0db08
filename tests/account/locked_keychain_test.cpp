// The account layer on the real libsecret store while the user's collection is locked (as after a
// screen lock): the user does not look signed out, no new device id is kept, the workspace selection
// and the voice epoch stay, a sign-out does not report success; unlocked again, every item is intact.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "account/device_identity.hpp"
#include "account/keychain.hpp"
#include "account/workspace_selection.hpp"
#include "platform/keyring_kit.hpp"
#include "support/temp_home.hpp"
#include "voice/start_admission.hpp"

using namespace quarn;

namespace {

class LockedKeychain : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_PRIVATE_SECRET_SERVICE();
        account::set_secret_store(make_system_secret_store());
        for (const auto& [key, value] : items) ASSERT_TRUE(account::plain_set(key, value));
        ASSERT_TRUE(account::workspace_selection_snapshot());
        ASSERT_TRUE(testkit::lock_default_collection());
        locked = true;
    }
    void TearDown() override {
        if (locked) {
            EXPECT_TRUE(testkit::unlock_default_collection());
        }
        for (const auto& [key, value] : items) EXPECT_TRUE(account::plain_delete(key));
        account::set_secret_store(nullptr);
    }

    testkit::TempHome home;
    const std::pair<std::string_view, std::string_view> items[3] = {
        {account::access_token_key, "signed-in-token"},
        {account::device_id_key, "0123456789abcdef0123456789abcdef"},
        {account::active_workspace_key, "ws-kept"},
    };
    bool locked = false;
};

TEST_F(LockedKeychain, ReadsAndDeletesFailClearlyAndNothingIsMintedOrCleared) {
    auto selection_before = *account::WORKSPACE_SELECTION.lock().guard;
    auto epoch_before = voice::START_EPOCH.load();

    auto token = account::keychain_get(account::access_token_key);
    ASSERT_FALSE(token) << "a locked token read as " << token->value_or("no item");
    EXPECT_EQ(token.error(), secret_store_locked);

    auto selection = account::workspace_selection_snapshot();
    ASSERT_FALSE(selection);
    EXPECT_EQ(selection.error(), secret_store_locked);
    EXPECT_EQ(*account::WORKSPACE_SELECTION.lock().guard, selection_before);
    EXPECT_EQ(voice::START_EPOCH.load(), epoch_before);

    auto identity = account::device_identity();
    ASSERT_FALSE(identity) << "the page got a made-up device id";
    EXPECT_EQ(identity.error(), secret_store_locked);
    std::string id = account::device_id_get_or_create();  // never fails: an id for this call only
    EXPECT_NE(id, items[1].second);

    for (auto key : {account::access_token_key, account::active_workspace_key, account::device_id_key}) {
        SCOPED_TRACE(key);
        auto removed = account::keychain_delete(key);
        ASSERT_FALSE(removed) << "a delete of a locked item reported success";
        EXPECT_EQ(removed.error(), secret_store_locked);
    }
    EXPECT_EQ(*account::WORKSPACE_SELECTION.lock().guard, selection_before);

    ASSERT_TRUE(testkit::unlock_default_collection());
    locked = false;
    for (const auto& [key, value] : items) {
        SCOPED_TRACE(key);
        auto kept = account::keychain_get(key);
        ASSERT_TRUE(kept) << kept.error();
        EXPECT_EQ(*kept, value);
    }
    EXPECT_EQ(account::device_id_get_or_create(), items[1].second);
    EXPECT_EQ(*account::workspace_selection_snapshot(), selection_before);
}

}  // namespace
