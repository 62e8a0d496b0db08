#include <gmock/gmock.h>

#include <stdexcept>
#include <thread>

#include "support/poison.hpp"
#include "voice/process_slot.hpp"
#include "voice/start_admission.hpp"

using namespace quarn;

TEST(VoiceAdmission, UnwindingSectionPoisonsEveryLaterCaller) {
    auto ok = voice::with_start_admission([]() -> Result<int> { return 7; });
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, 7);
    auto err = voice::with_start_admission([]() -> Result<int> { return fail("own error"); });
    EXPECT_EQ(err.error(), "own error");

    EXPECT_THROW((void)voice::with_start_admission([]() -> Result<void> { throw std::runtime_error("x"); }),
                 std::runtime_error);
    bool ran = false;
    auto refused = voice::with_start_admission([&]() -> Result<void> {
        ran = true;
        return {};
    });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "voice 启动准入锁损坏");
    EXPECT_FALSE(ran);
}

TEST(VoiceAdmission, EpochCheckpoint) {
    auto epoch = voice::START_EPOCH.load();
    EXPECT_TRUE(voice::ensure_start_current(epoch));
    voice::START_EPOCH.fetch_add(1);
    EXPECT_EQ(voice::ensure_start_current(epoch).error(), "voice 启动已被取消（会话或停止状态已变化）");
}

TEST(VoiceSlot, EmptySlotStopsAsIdleAndStatusNeverWaits) {
    auto stopped = voice::stop_after_cancel();
    ASSERT_TRUE(stopped);
    EXPECT_EQ(json::dump(stopped->to_json()),
              R"({"running":false,"starting":false,"pid":null,"base_url":null,"backend_base_url":null})");
    EXPECT_EQ(voice::backend_launch_env(), std::nullopt);

    auto held = voice::PROCESS.lock();
    std::thread reader([] { EXPECT_TRUE(voice::status().starting); });
    reader.join();
}

TEST(VoiceSlot, PoisonedSlotReportsItsText) {
    testkit::poison(voice::PROCESS);
    EXPECT_EQ(voice::stop_after_cancel().error(), "voice 状态锁损坏");
    EXPECT_TRUE(voice::status().starting);
    EXPECT_EQ(voice::backend_launch_env(), std::nullopt);
}
