// The keeper's schedule on an injected sleep: what it waits for, and which passes reach the admin server.
#include <gmock/gmock.h>

#include <chrono>
#include <vector>

#include "codex_config/sync/keeper.hpp"
#include "sync_kit.hpp"

using namespace quarn;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

struct Wait {
    std::chrono::seconds duration;
    std::size_t requests_before;  // configuration requests made when the wait began

    bool operator==(const Wait&) const = default;
};

void PrintTo(const Wait& wait, std::ostream* out) {
    *out << wait.duration.count() << "s after " << wait.requests_before << " request(s)";
}

// Each wait may change the world for the pass after it; the keeper stops after the last one.
std::vector<Wait> run_schedule(testkit::SyncWorld& world, const std::vector<std::function<void()>>& before_pass) {
    std::vector<Wait> waits;
    codex_config::run_keeper([&](std::chrono::seconds duration) {
        waits.push_back({duration, world.config_requests()});
        if (waits.size() > before_pass.size()) return false;
        before_pass[waits.size() - 1]();
        return true;
    });
    return waits;
}

TEST(Keeper, PassesRunOnlyWhileARefreshTokenIsStored) {
    testkit::SyncWorld world;
    world.home.env().set("QUARN_ADMIN_URL", world.base());
    auto sign_out = [&] { (void)world.store->remove("refresh_token"); };
    auto sign_in = [&] { (void)world.store->set("refresh_token", "rt-1"); };
    auto keep = [] {};

    ::testing::internal::CaptureStderr();
    auto waits = run_schedule(world, {keep, sign_out, sign_in});
    std::string printed = ::testing::internal::GetCapturedStderr();

    EXPECT_THAT(waits, ElementsAre(Wait{90s, 0}, Wait{300s, 1}, Wait{300s, 1}, Wait{300s, 2}));
    EXPECT_THAT(printed, HasSubstr("[quarn] keeper: ok (2 models, 0 plugins)\n"));
}

TEST(Keeper, NoTokenPrintsNothingAndWritesNothing) {
    testkit::SyncWorld world;
    world.home.env().set("QUARN_ADMIN_URL", world.base());
    (void)world.store->remove("refresh_token");

    ::testing::internal::CaptureStderr();
    codex_config::keeper_pass(codex_config::keeper_admin_base());
    std::string printed = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(printed, "");
    EXPECT_TRUE(world.admin.requests().empty());
    EXPECT_FALSE(std::filesystem::exists(world.config_toml()));
}

// An empty QUARN_ADMIN_URL is the base as it stands; the pass then fails at its first request.
TEST(Keeper, EmptyAdminUrlIsKept) {
    testkit::SyncWorld world;
    world.home.env().set("QUARN_ADMIN_URL", "");
    EXPECT_EQ(codex_config::keeper_admin_base(), "");

    ::testing::internal::CaptureStderr();
    codex_config::keeper_pass("");
    std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(printed, HasSubstr("[quarn] keeper: "));
    EXPECT_TRUE(world.admin.requests().empty());
}

}  // namespace
