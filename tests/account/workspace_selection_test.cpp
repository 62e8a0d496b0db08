/*
 * Checks the in-memory copy of the selected workspace against the stored item. A snapshot reads
 * the item, and if it differs from the copy, the generation goes up, the remembered BYOK plan is
 * cleared and the voice start epoch advances. A writer takes a snapshot before slow work and later
 * passes it to lock_workspace_selection, which refuses it if the selection has moved on.
 */
#include "account/workspace_selection.hpp"

#include <gmock/gmock.h>

#include "account/byok_plan.hpp"
#include "account_kit.hpp"
#include "voice/process_slot.hpp"
#include "voice/start_admission.hpp"

using namespace quarn;

TEST(WorkspaceSelection, SnapshotFollowsTheStoredItem) {
    testkit::AccountWorld world;
    auto epoch = [] { return voice::START_EPOCH.load(); };

    // The epoch is global to the process, so later checks compare with this starting value instead
    // of a fixed number.
    std::uint64_t e0 = epoch();
    auto empty = account::workspace_selection_snapshot();
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, (account::WorkspaceSelection{std::nullopt, 0}));
    EXPECT_EQ(epoch(), e0);

    ASSERT_TRUE(world.store->set("active_workspace", "A"));  // stored before, or by another process
    *codex_config::ACTIVE_BYOK_PLAN.lock().guard = codex_config::WorkspaceByokPlan::pro;
    auto first = account::workspace_selection_snapshot();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (account::WorkspaceSelection{"A", 1}));
    EXPECT_EQ(epoch(), e0 + 1);
    EXPECT_FALSE(codex_config::ACTIVE_BYOK_PLAN.lock().guard->has_value());
    // Reading again without a change leaves both the generation and the epoch alone.
    EXPECT_EQ(*account::workspace_selection_snapshot(), (account::WorkspaceSelection{"A", 1}));
    EXPECT_EQ(epoch(), e0 + 1);

    ASSERT_TRUE(world.store->set("active_workspace", "B"));
    EXPECT_EQ(*account::workspace_selection_snapshot(), (account::WorkspaceSelection{"B", 2}));
    // Removing the item is a change like any other, so the generation rises from 2 to 3.
    ASSERT_TRUE(world.store->remove("active_workspace"));
    EXPECT_EQ(*account::workspace_selection_snapshot(), (account::WorkspaceSelection{std::nullopt, 3}));

    world.store->fail_on("active_workspace", "store unavailable");
    auto failed = account::workspace_selection_snapshot();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "store unavailable");
}

TEST(WorkspaceSelection, StaleWriterDetectsAChangeAndBack) {
    testkit::AccountWorld world;
    ASSERT_TRUE(account::keychain_set("active_workspace", "A"));
    auto captured = *account::workspace_selection_snapshot();
    {
        // The scope limits how long the selection stays locked, so that it is free again before
        // the changes below.
        auto held = account::lock_workspace_selection(captured);
        ASSERT_TRUE(held);
        EXPECT_TRUE(held->has_value());
    }
    ASSERT_TRUE(account::keychain_set("active_workspace", "B"));
    // The name is A again, as captured, so comparing names would accept the old snapshot. Only the
    // generation shows that B was selected in between.
    ASSERT_TRUE(account::keychain_set("active_workspace", "A"));
    auto stale = account::lock_workspace_selection(captured);
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error(), "workspace selection changed while configuration was syncing; discarded stale config");

    // A caller without a snapshot has nothing to compare: it succeeds but holds no lock.
    auto no_snapshot = account::lock_workspace_selection(std::nullopt);
    ASSERT_TRUE(no_snapshot);
    EXPECT_FALSE(no_snapshot->has_value());
}

TEST(WorkspaceSelection, FailedVoiceStopKeepsTheCopy) {
    testkit::AccountWorld world;
    ASSERT_TRUE(world.store->set("active_workspace", "A"));
    testkit::poison(voice::PROCESS);
    auto epoch = voice::START_EPOCH.load();
    auto failed = account::workspace_selection_snapshot();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "voice 状态锁损坏");
    // The epoch advances before the voice process is stopped, so it has moved although the stop
    // failed. The copy keeps generation 0 and so does not claim the new selection was taken over.
    EXPECT_EQ(voice::START_EPOCH.load(), epoch + 1);
    EXPECT_EQ(account::WORKSPACE_SELECTION.lock().guard->generation, 0u);
}

TEST(WorkspaceSelection, PoisonedLockFailsBothOperations) {
    testkit::AccountWorld world;
    testkit::poison(account::WORKSPACE_SELECTION);
    EXPECT_EQ(account::workspace_selection_snapshot().error(), "workspace selection lock poisoned");
    EXPECT_EQ(account::lock_workspace_selection(account::WorkspaceSelection{}).error(),
              "workspace selection lock poisoned");
    // Without a snapshot the poisoned lock is not an obstacle, so this still succeeds.
    EXPECT_TRUE(account::lock_workspace_selection(std::nullopt));
}
