/*
 * Checks which side effects a keychain write or delete sets off, and in what order, for token,
 * workspace, login mode and plain keys. A typical test takes a Counters snapshot, runs the
 * operation, and compares the counters, the store's items and the active BYOK plan with what they
 * were. Failures are brought on by poisoning one lock or by fail_on for one key; how far the
 * counters and the store got then shows where the operation stopped. For a token write that order
 * is admission, session count, selection lock, epoch, voice stop, store write.
 */
#include "account/keychain.hpp"

#include <gmock/gmock.h>

#include <thread>

#include "account/auth_session.hpp"
#include "account/byok_plan.hpp"
#include "account/handoff.hpp"
#include "account/workspace_selection.hpp"
#include "account_kit.hpp"
#include "voice/process_slot.hpp"
#include "voice/start_admission.hpp"

using namespace quarn;
using codex_config::ACTIVE_BYOK_PLAN;
using codex_config::WorkspaceByokPlan;

namespace {

// The member initialisers run when an object is built, so declaring a Counters is what takes the
// snapshot. The selection lock is let go at the end of its initialiser, before the tested call
// needs it, and it yields a readable guard even when poisoned.
struct Counters {
    std::uint64_t session = account::AUTH_SESSION.load();
    std::uint64_t epoch = voice::START_EPOCH.load();
    std::uint64_t intent = account::LOCAL_CONFIG_INTENT_GENERATION.load();
    std::uint64_t generation = account::WORKSPACE_SELECTION.lock().guard->generation;
};

// The lock lives until the end of the statement, so the tested call can take it afterwards.
void set_plan(std::optional<WorkspaceByokPlan> plan) {
    *ACTIVE_BYOK_PLAN.lock().guard = plan;
}
bool plan_cleared() {
    return !ACTIVE_BYOK_PLAN.lock().guard->has_value();
}

}  // namespace

// The cases share one world and depend on their order, as the workspace rows need what earlier
// ones left cached. From none, A moves epoch and generation by 1, A again moves nothing and keeps
// the plan, B moves both again, the first delete drops B, and the second finds none cached but
// still clears the plan.
TEST(Keychain, SideEffectsFollowTheKey) {
    struct Case {
        const char* name;
        std::function<Result<void>()> op;
        // Expected increases, listed here as session, epoch, generation, intent, while Counters
        // declares intent before generation. The sign-in row 1, 1, 0, 1 thus means that its two
        // token writes count as one new session and one new epoch.
        int session, epoch, generation, intent;
        bool clears_plan;
    };
    const Case cases[] = {
        {"access token write", [] { return account::keychain_set("access_token", "a1"); }, 1, 1, 0, 0, true},
        {"refresh token delete", [] { return account::keychain_delete("refresh_token"); }, 1, 1, 0, 0, true},
        {"case-different key is plain", [] { return account::keychain_set("Access_token", "x"); }, 0, 0, 0, 0, false},
        {"trailing blank is plain", [] { return account::keychain_delete("access_token "); }, 0, 0, 0, 0, false},
        {"first workspace write", [] { return account::keychain_set("active_workspace", "A"); }, 0, 1, 1, 0, true},
        {"same workspace again", [] { return account::keychain_set("active_workspace", "A"); }, 0, 0, 0, 0, false},
        {"other workspace", [] { return account::keychain_set("active_workspace", "B"); }, 0, 1, 1, 0, true},
        {"workspace delete with one cached", [] { return account::keychain_delete("active_workspace"); }, 0, 1, 1, 0,
         true},
        {"workspace delete with none cached", [] { return account::keychain_delete("active_workspace"); }, 0, 0, 0, 0,
         true},
        {"login mode write", [] { return account::keychain_set("chatgpt_login_mode", "1"); }, 0, 0, 0, 1, false},
        {"login mode delete is plain", [] { return account::keychain_delete("chatgpt_login_mode"); }, 0, 0, 0, 0,
         false},
        {"plain key", [] { return account::keychain_set("byok_channels", "[]"); }, 0, 0, 0, 0, false},
        {"sign-in", [] { return account::save_tokens("acc", "ref"); }, 1, 1, 0, 1, true},
    };
    testkit::AccountWorld world;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, or a plan cleared by an earlier row would pass as cleared by
        // this one.
        set_plan(WorkspaceByokPlan::pro);
        Counters before;
        ASSERT_TRUE(c.op());
        Counters after;
        EXPECT_EQ(after.session - before.session, std::uint64_t(c.session));
        EXPECT_EQ(after.epoch - before.epoch, std::uint64_t(c.epoch));
        EXPECT_EQ(after.generation - before.generation, std::uint64_t(c.generation));
        EXPECT_EQ(after.intent - before.intent, std::uint64_t(c.intent));
        EXPECT_EQ(plan_cleared(), c.clears_plan);
    }
    // What the rows leave behind: the sign-in overwrote a1, while Access_token is an item of its
    // own.
    EXPECT_EQ(world.store->peek("access_token"), "acc");
    EXPECT_EQ(world.store->peek("refresh_token"), "ref");
    EXPECT_EQ(world.store->peek("Access_token"), "x");
    EXPECT_EQ(world.store->peek("active_workspace"), std::nullopt);
}

TEST(Keychain, MissingItemsReadAsNoneAndDeleteAsSuccess) {
    testkit::AccountWorld world;
    // There are two layers: the outer Result tells whether the read worked, the inner optional
    // whether the item exists. A missing item is a success holding nullopt.
    auto value = account::keychain_get("never_written");
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, std::nullopt);
    EXPECT_TRUE(account::keychain_delete("never_written"));
    world.store->fail_on("device_id", "The secret service is locked");
    auto failed = account::keychain_get("device_id");
    ASSERT_FALSE(failed);
    // The store's own text must come through unchanged.
    EXPECT_EQ(failed.error(), "The secret service is locked");
}

// A name that is a known key up to a NUL must neither reach that key nor run its side effects.
TEST(Keychain, ANameHoldingNulIsRefusedBeforeAnything) {
    testkit::AccountWorld world;
    ASSERT_TRUE(world.store->set("access_token", "kept"));
    ASSERT_TRUE(world.store->set("active_workspace", "A"));
    // Loads A into the cache, so a workspace write or delete that got through would move the
    // generation.
    ASSERT_TRUE(account::workspace_selection_snapshot());
    // The lengths count the NUL: 12 + 1 + 1 = 14 and 16 + 1 = 17. Without them the constructor
    // would stop at the NUL and build the real key.
    const std::string token("access_token\0x", 14), workspace("active_workspace\0", 17);
    const std::function<Result<void>()> ops[] = {
        [&] { return account::keychain_set(token, "other"); },
        [&] { return account::keychain_delete(token); },
        [&] { return account::keychain_set(workspace, "B"); },
        [&] { return account::keychain_delete(workspace); },
    };
    for (const auto& op : ops) {
        set_plan(WorkspaceByokPlan::pro);
        Counters before;
        auto refused = op();
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), secret_account_has_nul);
        Counters after;
        EXPECT_EQ(after.session, before.session);
        EXPECT_EQ(after.epoch, before.epoch);
        EXPECT_EQ(after.generation, before.generation);
        EXPECT_FALSE(plan_cleared());
    }
    // Comparing the whole map also catches an item stored under a name with the NUL in it.
    EXPECT_EQ(world.store->items(),
              (std::map<std::string, std::string, std::less<>>{{"access_token", "kept"}, {"active_workspace", "A"}}));
}

TEST(Keychain, SaveTokensDropsUserIdAndHandoffMarker) {
    testkit::AccountWorld world;
    ASSERT_TRUE(world.store->set("user_id", "u-1"));
    auto marker = *account::handoff_path();
    testkit::write_file(marker, "{}");
    // Shows that the marker is seen at all; otherwise the false after save_tokens would prove
    // nothing.
    ASSERT_TRUE(account::handoff_active());
    ASSERT_TRUE(account::save_tokens("a", "r"));
    EXPECT_EQ(world.store->peek("user_id"), std::nullopt);
    EXPECT_FALSE(account::handoff_active());

    world.store->fail_on("user_id", "locked");  // a failing user_id delete is ignored
    EXPECT_TRUE(account::save_tokens("a2", "r2"));
}

// Pins the order access token, refresh token, user_id delete. With the second step refused, new-a
// stays beside old-r, since the first write is not taken back.
TEST(Keychain, SaveTokensStopsAtTheFirstFailedWrite) {
    testkit::AccountWorld world;
    ASSERT_TRUE(world.store->set("access_token", "old-a"));
    ASSERT_TRUE(world.store->set("refresh_token", "old-r"));
    ASSERT_TRUE(world.store->set("user_id", "u"));
    world.store->fail_on("refresh_token", "write refused");
    auto result = account::save_tokens("new-a", "new-r");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "write refused");
    EXPECT_EQ(world.store->peek("access_token"), "new-a");
    EXPECT_EQ(world.store->peek("refresh_token"), "old-r");
    EXPECT_EQ(world.store->peek("user_id"), "u") << "nothing after the failed write happens";
}

TEST(Keychain, FailedVoiceStopLeavesTheTokenUnwritten) {
    testkit::AccountWorld world;
    ASSERT_TRUE(world.store->set("access_token", "old"));
    // The poisoned PROCESS lock makes the voice stop fail, and it stays poisoned for the three
    // calls below.
    testkit::poison(voice::PROCESS);
    set_plan(WorkspaceByokPlan::basic);
    Counters before;
    auto result = account::keychain_set("access_token", "new");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "voice 状态锁损坏");
    EXPECT_EQ(world.store->peek("access_token"), "old");
    Counters after;
    // Session and epoch move before the stop is tried, so the failed write still leaves both one
    // higher, though the token and the plan are untouched.
    EXPECT_EQ(after.session, before.session + 1);
    EXPECT_EQ(after.epoch, before.epoch + 1);
    EXPECT_FALSE(plan_cleared());

    // A token delete removes the item, then reports the stop's text and keeps the plan.
    auto deleted = account::keychain_delete("access_token");
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error(), "voice 状态锁损坏");
    EXPECT_EQ(world.store->peek("access_token"), std::nullopt);
    EXPECT_FALSE(plan_cleared());

    // The workspace write is already stored when the stop fails; the cache stays for the next snapshot.
    auto ws = account::keychain_set("active_workspace", "W");
    ASSERT_FALSE(ws);
    EXPECT_EQ(world.store->peek("active_workspace"), "W");
    // The selection was not loaded in this world, so none is the value from before the write.
    EXPECT_EQ(account::WORKSPACE_SELECTION.lock().guard->workspace_id, std::nullopt);
}

// Admission is taken before the session count moves, so a refusal leaves neither a new count nor
// an item behind.
TEST(Keychain, PoisonedAdmissionRefusesTokenWritesBeforeAnything) {
    testkit::AccountWorld world;
    testkit::poison(voice::START_ADMISSION);
    Counters before;
    // The list runs all three calls, left to right, before the first check.
    for (auto result : {account::keychain_set("refresh_token", "r"), account::keychain_delete("access_token"),
                        account::save_tokens("a", "r")}) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "voice 启动准入锁损坏");
    }
    EXPECT_EQ(account::AUTH_SESSION.load(), before.session);
    EXPECT_TRUE(world.store->items().empty());
    EXPECT_TRUE(account::keychain_set("active_workspace", "A")) << "workspace writes do not take admission";
}

TEST(Keychain, PoisonedSelectionRefusesAfterTheSessionMoved) {
    testkit::AccountWorld world;
    testkit::poison(account::WORKSPACE_SELECTION);
    Counters before;
    for (auto result :
         {account::keychain_set("access_token", "a"), account::keychain_set("active_workspace", "A"),
          account::keychain_delete("active_workspace"), account::keychain_set("chatgpt_login_mode", "1")}) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "workspace selection lock poisoned");
    }
    // Of the four calls, just the token write raises the session, and it does so before it asks
    // for the selection lock, which makes 1 in all. The epoch comes after that lock and stays.
    EXPECT_EQ(account::AUTH_SESSION.load(), before.session + 1);
    EXPECT_EQ(voice::START_EPOCH.load(), before.epoch);
    EXPECT_TRUE(world.store->items().empty());
    EXPECT_TRUE(account::keychain_set("user_id", "u")) << "plain keys take no lock";
}

// A wrong lock order would show up as a test that hangs in join, not as a failed check. The
// results of the single calls are dropped; what counts is that all threads finish.
TEST(Keychain, ConcurrentMixKeepsTheLockOrder) {
    testkit::AccountWorld world;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 60; ++i) {
                // In one round number the six threads cover all six operations. Thread 2 in round
                // 5 gets 7 % 6 = 1, the workspace write, with A since 5 is odd; odd threads meet
                // that case in even rounds and write B, so the selection really changes.
                switch ((t + i) % 6) {
                    case 0:
                        (void)account::keychain_set("access_token", "a" + std::to_string(i));
                        break;
                    case 1:
                        (void)account::keychain_set("active_workspace", i % 2 ? "A" : "B");
                        break;
                    case 2:
                        (void)account::workspace_selection_snapshot();
                        break;
                    case 3:
                        (void)account::save_tokens("a", "r");
                        break;
                    case 4:
                        (void)account::keychain_delete("active_workspace");
                        break;
                    case 5:
                        (void)voice::with_start_admission([] {
                            // Epoch and stop run while the admission is held, the same lock that
                            // token writes take first.
                            voice::START_EPOCH.fetch_add(1);
                            return voice::stop_after_cancel();
                        });
                        break;
                }
            }
        });
    for (auto& t : threads) t.join();
    // No start may be left open after the mix, and the selection must still be readable.
    EXPECT_EQ(voice::status().starting, false);
    EXPECT_TRUE(account::workspace_selection_snapshot());
}
