// The flows capture the workspace, the session and the local intent before the admin server answers;
// whatever moves one of them while the answer is on its way makes the write step refuse before it
// writes anything.
#include <gmock/gmock.h>

#include <functional>
#include <string>

#include "account/auth_session.hpp"
#include "account/handoff.hpp"
#include "account/keychain.hpp"
#include "account/workspace_selection.hpp"
#include "codex_config/sync/config_sync_context.hpp"
#include "codex_config/sync/ensure_flow.hpp"
#include "codex_config/sync/resync_flow.hpp"
#include "sync_kit.hpp"

using namespace quarn;
using testkit::Reply;
using testkit::SyncWorld;

namespace {

struct RaceCase {
    const char* name;
    const char* workspace;  // stored as active before the flow starts; empty: none
    std::function<void(SyncWorld&)> change;
    std::string_view expected;
};

void must(const Result<void>& done) {
    ASSERT_TRUE(done) << done.error();
}

const RaceCase race_cases[] = {
    {"sign_in_again", "", [](SyncWorld&) { must(account::save_tokens("at-2", "rt-2")); }, account::session_changed},
    {"sign_out", "", [](SyncWorld&) { must(account::keychain_delete(account::refresh_token_key)); },
     account::session_changed},
    // Another flow's refresh rotates the stored token without a new sign-in.
    {"refresh_token_rotated", "", [](SyncWorld&) { must(account::plain_set(account::refresh_token_key, "rt-9")); },
     account::session_changed},
    {"workspace_switched", "a1",
     [](SyncWorld&) { must(account::keychain_set(account::active_workspace_key, "b2")); },
     account::workspace_selection_stale},
    {"workspace_switched_and_back", "a1",
     [](SyncWorld&) {
         must(account::keychain_set(account::active_workspace_key, "b2"));
         must(account::keychain_set(account::active_workspace_key, "a1"));
     },
     account::workspace_selection_stale},
    {"handoff_marker_written", "", [](SyncWorld& world) { world.write_handoff(); }, codex_config::local_intent_changed},
    {"chatgpt_mode_switched_on", "",
     [](SyncWorld&) { must(account::keychain_set(account::chatgpt_login_mode_key, "1")); },
     codex_config::local_intent_changed},
    // Clearing an absent marker changes no switch, only the generation, and still counts.
    {"handoff_cleared", "", [](SyncWorld&) { account::clear_handoff(); }, codex_config::local_intent_changed},
};

enum class Flow { ensure, resync };

void PrintTo(const RaceCase& race, std::ostream* out) {
    *out << race.name;
}
void PrintTo(Flow flow, std::ostream* out) {
    *out << (flow == Flow::ensure ? "ensure" : "resync");
}

using RaceParam = std::tuple<RaceCase, Flow>;

class SyncRace : public ::testing::TestWithParam<RaceParam> {};

TEST_P(SyncRace, ChangeWhileTheConfigurationIsFetchedWritesNothing) {
    const auto& [race, flow] = GetParam();
    SyncWorld world;
    if (*race.workspace) {
        ASSERT_TRUE(account::keychain_set(account::active_workspace_key, race.workspace));
    }
    world.seed_codex_home();
    auto before = world.codex_files();
    world.admin.on("GET", testkit::me_config_path, [&world, &race](const testkit::RecordedRequest&) {
        race.change(world);
        return Reply::json(testkit::GatewayConfig{}.body());
    });

    std::string error;
    if (flow == Flow::ensure) {
        auto applied = codex_config::ensure_augmentations(world.base());
        ASSERT_FALSE(applied) << "the write went ahead";
        error = applied.error();
    } else {
        auto resynced = codex_config::resync_config_impl(world.base(), std::nullopt);
        ASSERT_FALSE(resynced) << "the write went ahead";
        error = resynced.error();
    }

    EXPECT_EQ(error, race.expected);
    EXPECT_EQ(world.config_requests(), 1u);
    EXPECT_EQ(world.codex_files(), before);
}

std::string race_name(const ::testing::TestParamInfo<RaceParam>& info) {
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == Flow::ensure ? "_ensure" : "_resync");
}

INSTANTIATE_TEST_SUITE_P(Changes, SyncRace,
                         ::testing::Combine(::testing::ValuesIn(race_cases), ::testing::Values(Flow::ensure, Flow::resync)),
                         race_name);

}  // namespace
