#include <gmock/gmock.h>
#include <signal.h>

#include <thread>

#include "fake_clock.hpp"
#include "platform/base/json.hpp"
#include "sidecar_world.hpp"
#include "support/poison.hpp"
#include "voice/process_slot.hpp"
#include "voice/sidecar.hpp"
#include "voice/start_admission.hpp"

using namespace quarn;
using testkit::read_file;
using testkit::SidecarWorld;
using testkit::write_file;

namespace {

constexpr const char* local_token = "sk-quarn-local-placeholder-0";
const std::string user_text = "model = \"m\"\n[model_providers.quarn]\nbase_url = \"https://gw.example\"\n";

Result<voice::Status> start(const SidecarWorld& world, std::string token = "gw-token",
                            std::string gateway = "https://gw.example/v1/") {
    return voice::start_with_epoch(world.config, std::move(gateway), std::move(token), local_token,
                                   voice::START_EPOCH.load());
}

std::string block_for(int port) {
    std::string url = "127.0.0.1:" + std::to_string(port);
    return "# >>> quarn managed (voice sidecar) >>>\n"
           "chatgpt_base_url = \"https://gw.example/v1\"\n"
           "experimental_realtime_webrtc_call_base_url = \"http://" +
           url +
           "\"\n"
           "experimental_realtime_ws_base_url = \"ws://" +
           url +
           "\"\n"
           "experimental_realtime_ws_model = \"gpt-live-1-codex\"\n"
           "# <<< quarn managed (voice sidecar) <<<\n";
}

// Waits (bounded) for a state that another thread brings about.
template <typename Condition>
bool eventually(Condition condition) {
    for (int i = 0; i < 2000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
}

}  // namespace

TEST(VoiceGateway, Normalisation) {
    struct Case {
        const char* text;
        const char* result;
    } accepted[] = {
        {"  https://gw.example/v1//  ", "https://gw.example"},
        {"https://gw.example", "https://gw.example"},
        {"https://gw.example:8443/", "https://gw.example:8443"},
        {"http://127.0.0.1:9000/v1", "http://127.0.0.1:9000"},
        {"http://127.8.9.1", "http://127.8.9.1"},
        {"http://localhost:3000", "http://localhost:3000"},
        {"http://[::1]:3000/v1", "http://[::1]:3000"},
    };
    for (const auto& c : accepted) EXPECT_EQ(voice::valid_gateway(c.text).value_or("refused"), c.result) << c.text;

    const std::string refused = "voice gateway 必须是 HTTPS origin 或 /v1（仅 localhost 可用 HTTP）";
    for (const char* text : {"http://gw.example", "http://128.0.0.1", "https://gw.example/v2",
                             "https://gw.example/v1/x", "https://user@gw.example", "https://u:p@gw.example",
                             "https://gw.example/?a=1", "https://gw.example/#f", "ftp://gw.example"})
        EXPECT_EQ(voice::valid_gateway(text).error(), refused) << text;
    for (const char* text : {"", "not a url", "https://"})
        EXPECT_EQ(voice::valid_gateway(text).error(), "voice gateway URL 无效") << text;
}

TEST(VoiceSidecar, PortComesFromTheEnvironmentOrDefaults) {
    struct Case {
        const char* value;
        std::uint16_t port;
    } cases[] = {{"9000", 9000},  {"+9000", 9000}, {"0", 8788},     {"-1", 8788},
                 {"65536", 8788}, {"abc", 8788},   {" 9000", 8788}, {nullptr, 8788}};
    for (const auto& c : cases) {
        testkit::ScopedEnv env;
        if (c.value)
            env.set("QUARN_VOICE_PORT", c.value);
        else
            env.unset("QUARN_VOICE_PORT");
        EXPECT_EQ(voice::voice_port(), c.port) << (c.value ? c.value : "unset");
    }
}

TEST(VoiceSidecar, ExecutableIsLookedUpInTheBundleResources) {
    testkit::TempDir bundle;
    auto executable = bundle.path() / "MacOS" / "quarn";
    std::filesystem::create_directories(executable.parent_path());
    EXPECT_EQ(voice::sidecar_command_for(executable).error(),
              "未找到随包 voice sidecar；请运行商业版 sidecar 构建或重新安装");
    auto sidecar = bundle.path() / "Resources" / "quarn-voice-runtime" / "quarn-voice-sidecar";
    std::filesystem::create_directories(sidecar.parent_path());
    write_file(sidecar, "");
    EXPECT_TRUE(std::filesystem::equivalent(voice::sidecar_command_for(executable).value(), sidecar));
}

TEST(VoiceSidecar, HealthCheckAcceptsOnlyTheExpectedInstance) {
    testkit::FakeHttpServer server;
    auto port = static_cast<std::uint16_t>(server.port());
    server.on("GET", "/healthz", testkit::Reply::json(R"({"service":"quarn-voice-sidecar","instance":"a-1"})"));
    EXPECT_TRUE(voice::healthcheck(port, "a-1"));
    EXPECT_FALSE(voice::healthcheck(port, "a-2"));
    EXPECT_EQ(server.requests().front().header("host"), "127.0.0.1");

    testkit::FakeHttpServer failing;
    failing.on("GET", "/healthz", testkit::Reply::json(R"({"service":"quarn-voice-sidecar","instance":"a-1"})", 503));
    EXPECT_FALSE(voice::healthcheck(static_cast<std::uint16_t>(failing.port()), "a-1"));
    testkit::FakeHttpServer other;
    other.on("GET", "/healthz", testkit::Reply::json(R"({"service":"other","instance":"a-1"})"));
    EXPECT_FALSE(voice::healthcheck(static_cast<std::uint16_t>(other.port()), "a-1"));
    EXPECT_FALSE(voice::healthcheck(static_cast<std::uint16_t>(testkit::unused_loopback_port()), "a-1"));
}

TEST(VoiceSidecar, StartWritesTheBlockAndReusesAHealthySidecar) {
    SidecarWorld world;
    write_file(world.config, user_text);
    auto started = start(world);
    ASSERT_TRUE(started) << started.error();
    EXPECT_TRUE(started->running);
    EXPECT_EQ(started->base_url, "http://127.0.0.1:" + std::to_string(world.port));
    EXPECT_EQ(started->backend_base_url, "https://gw.example/v1");
    EXPECT_EQ(read_file(world.config), block_for(world.port) + user_text);
    EXPECT_EQ(json::dump(voice::status().to_json()), json::dump(started->to_json()));
    EXPECT_EQ(voice::backend_launch_env(), "https://gw.example/v1");

    auto line = json::parse_strict_ordered(world.starts().at(0)).value();
    std::vector<std::string> keys;
    for (const auto& [key, value] : line.items()) keys.push_back(key);
    EXPECT_THAT(keys, testing::ElementsAre("gateway", "instance", "local_token", "token"));
    EXPECT_EQ(line["gateway"], "https://gw.example");
    EXPECT_EQ(line["token"], "gw-token");
    EXPECT_EQ(line["local_token"], local_token);
    EXPECT_THAT(line["instance"].get<std::string>(), testing::StartsWith(std::to_string(::getpid()) + "-"));

    // The same start again keeps the process and puts back a block another writer dropped.
    write_file(world.config, user_text);
    auto again = start(world, "gw-token", "https://gw.example");
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->pid, started->pid);
    EXPECT_EQ(world.starts().size(), 1u);
    EXPECT_EQ(read_file(world.config), block_for(world.port) + user_text);

    // Another token replaces it with a new instance.
    auto replaced = start(world, "gw-token-2");
    ASSERT_TRUE(replaced) << replaced.error();
    EXPECT_NE(replaced->pid, started->pid);
    ASSERT_EQ(world.starts().size(), 2u);
    EXPECT_NE(json::parse(world.starts()[1]).value()["instance"], line["instance"]);
    EXPECT_TRUE(eventually([&] { return !testkit::process_alive(*started->pid); }));

    auto stopped = voice::stop_after_cancel();
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(stopped->running);
    EXPECT_EQ(read_file(world.config), user_text);
    EXPECT_FALSE(testkit::process_alive(*replaced->pid));
    EXPECT_THAT(world.recorded(), testing::Contains("eof"));
    EXPECT_EQ(voice::backend_launch_env(), std::nullopt);
}

TEST(VoiceSidecar, RefusedInputsEndTheStartBeforeAnyProcess) {
    SidecarWorld world;
    struct Case {
        std::string token, local, config;
        const char* error;
    } cases[] = {
        {"", local_token, user_text, "缺少有效的网关或本机应用认证"},
        {"a\nb", local_token, user_text, "缺少有效的网关或本机应用认证"},
        {"t", "", user_text, "缺少有效的网关或本机应用认证"},
        {"t", "x\r", user_text, "缺少有效的网关或本机应用认证"},
        {"t", local_token, "chatgpt_base_url = \"mine\"\n",
         "Codex 已有自定义 realtime/backend 配置；请先移除冲突项再启用 quarn voice"},
    };
    for (const auto& c : cases) {
        write_file(world.config, c.config);
        auto started =
            voice::start_with_epoch(world.config, "https://gw.example", c.token, c.local, voice::START_EPOCH.load());
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error(), c.error);
        EXPECT_EQ(read_file(world.config), c.config);
    }
    EXPECT_TRUE(world.starts().empty());
    EXPECT_FALSE(voice::status().running);
}

TEST(VoiceSidecar, OvertakenEpochSpawnsNothing) {
    SidecarWorld world;
    auto epoch = voice::START_EPOCH.load();
    voice::START_EPOCH.fetch_add(1);
    auto started = voice::start_with_epoch(world.config, "https://gw.example", "t", local_token, epoch);
    EXPECT_EQ(started.error(), "voice 启动已被取消（会话或停止状态已变化）");
    EXPECT_TRUE(world.starts().empty());
    EXPECT_FALSE(std::filesystem::exists(world.config));
}

TEST(VoiceSidecar, SidecarThatNeverBecomesHealthyIsShutDown) {
    for (const char* mode : {"exit", "silent", "other_instance"}) {
        SidecarWorld world(mode);
        testkit::FakeVoiceClock::install();
        write_file(world.config, user_text);
        auto started = start(world);
        ASSERT_FALSE(started) << mode;
        EXPECT_EQ(started.error(), "voice sidecar 未就绪（请检查端口占用及随包产物）") << mode;
        EXPECT_EQ(read_file(world.config), user_text) << mode;
        EXPECT_EQ(json::dump(voice::status().to_json()), json::dump(voice::idle_status().to_json())) << mode;
        ASSERT_EQ(world.starts().size(), 1u) << mode;
        auto pid = std::stoul(world.recorded().at(0).substr(4));
        EXPECT_FALSE(testkit::process_alive(static_cast<std::uint32_t>(pid))) << mode << ": reaped, not left behind";
    }
}

TEST(VoiceSidecar, SidecarIgnoringEndOfInputIsKilledAfterTheGrace) {
    SidecarWorld world("ignore_eof");
    auto started = start(world);
    ASSERT_TRUE(started) << started.error();
    auto& clock = testkit::FakeVoiceClock::install();
    auto before = clock.slept();
    ASSERT_TRUE(voice::stop_after_cancel());
    EXPECT_GE(clock.slept() - before, std::chrono::seconds(12));
    EXPECT_FALSE(testkit::process_alive(*started->pid));
}

TEST(VoiceSidecar, WatcherClearsTheSlotWhenTheSidecarDies) {
    SidecarWorld world;
    write_file(world.config, user_text);
    auto started = start(world);
    ASSERT_TRUE(started) << started.error();
    testkit::FakeVoiceClock::install();
    ASSERT_EQ(::kill(static_cast<pid_t>(*started->pid), SIGKILL), 0);
    EXPECT_TRUE(eventually([] { return !voice::status().running && !voice::status().starting; }));
    EXPECT_EQ(read_file(world.config), user_text);
    EXPECT_EQ(voice::backend_launch_env(), std::nullopt);
}

TEST(VoiceSidecar, StatusReportsStartingWhileAStartHoldsTheSlot) {
    SidecarWorld world("silent");
    testkit::FakeVoiceClock::install();
    std::thread starting([&] { (void)start(world); });
    EXPECT_TRUE(eventually([] { return voice::status().starting; }));
    auto during = voice::status();
    EXPECT_FALSE(during.running);
    EXPECT_EQ(during.pid, std::nullopt);
    starting.join();
}

TEST(VoiceConfigurationChanged, KeepsAMatchingSidecarAndStopsAnother) {
    SidecarWorld world;
    write_file(world.config, user_text);

    // No sidecar: the epoch still moves and a leftover block goes.
    write_file(world.config, block_for(world.port) + user_text);
    auto epoch = voice::START_EPOCH.load();
    ASSERT_TRUE(voice::configuration_changed(world.config, "https://gw.example", "gw-token"));
    EXPECT_NE(voice::START_EPOCH.load(), epoch);
    EXPECT_EQ(read_file(world.config), user_text);

    auto started = start(world);
    ASSERT_TRUE(started) << started.error();
    // The writer rewrote the file without the block; the same gateway and token put it back.
    const std::string rewritten = "model = \"n\"\n";
    write_file(world.config, rewritten);
    ASSERT_TRUE(voice::configuration_changed(world.config, " https://gw.example/v1 ", "gw-token"));
    EXPECT_EQ(read_file(world.config), block_for(world.port) + rewritten);
    EXPECT_EQ(voice::status().pid, started->pid);

    ASSERT_TRUE(voice::configuration_changed(world.config, "https://gw.example", "new-token"));
    EXPECT_FALSE(voice::status().running);
    EXPECT_EQ(read_file(world.config), rewritten);
    EXPECT_FALSE(testkit::process_alive(*started->pid));
}

TEST(VoiceConfigurationChanged, PoisonedSlotIsReportedAfterTheEpochMoved) {
    testkit::TempDir dir;
    testkit::poison(voice::PROCESS);
    auto epoch = voice::START_EPOCH.load();
    EXPECT_EQ(voice::configuration_changed(dir.path() / "config.toml", "https://gw", "t").error(), "voice 状态锁损坏");
    EXPECT_NE(voice::START_EPOCH.load(), epoch);
}
