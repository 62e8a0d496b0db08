#include <gmock/gmock.h>

#include "account/account_kit.hpp"
#include "account/keychain.hpp"
#include "build_settings.hpp"
#include "platform/thread.hpp"
#include "support/fake_host.hpp"
#include "voice/sidecar_world.hpp"
#include "voice/start_admission.hpp"
#include "voice/voice_block.hpp"
#include "voice_page/commands.hpp"
#include "voice_page/start_stop.hpp"

using namespace quarn;
using testkit::read_file;
using testkit::write_file;

namespace {

constexpr const char* me_config_path = "/api/v1/me/config";
const std::string provider_text =
    "model_provider = \"quarn\"\n[model_providers.quarn]\nbase_url = \"https://gw.example//\"\n"
    "experimental_bearer_token = \"gw-token\"\n";

std::string me_config(const std::string& token = "gw-token", const std::string& base_url = "https://gw.example") {
    return json::dump(json::Map{{"token", token}, {"base_url", base_url}, {"models", {"m"}}});
}

std::string stub_auth(const std::string& key = std::string(build_settings::managed_key_placeholder)) {
    return json::dump(json::Map{{"OPENAI_API_KEY", key}, {"tokens", nullptr}});
}

// A signed-in account whose admin server, config.toml and auth.json all agree, and the stand-in sidecar.
struct VoiceWorld : testkit::SidecarWorld {
    std::shared_ptr<testkit::MemorySecretStore> store = std::make_shared<testkit::MemorySecretStore>();
    testkit::FakeAdminServer admin;
    shell::CommandHandlers handlers;
    std::shared_ptr<testkit::FakeHost> host = std::make_shared<testkit::FakeHost>();

    VoiceWorld() {
        account::set_secret_store(store);
        home.env().set("QUARN_ADMIN_URL", admin.origin());
        (void)store->set("device_id", "device-0123456789abcdef");
        (void)store->set("access_token", "access-1");
        (void)store->set("refresh_token", "refresh-1");
        // A handler, so that a test's own reply replaces it instead of queueing behind it.
        admin.on("GET", me_config_path,
                 [](const testkit::RecordedRequest&) { return testkit::Reply::json(me_config()); });
        write_file(config, provider_text);
        write_file(home.codex_home() / "auth.json", stub_auth());
        voice::bind_commands(handlers);
    }
    ~VoiceWorld() {
        (void)voice::stop_after_cancel();
        (void)wait_for_started_threads(std::chrono::seconds(30));
        account::set_secret_store(nullptr);
    }

    // The reply event a thread command broadcast.
    json::Map reply(const char* name, json::Record body, const char* event) {
        std::size_t before = host->emitted().size();
        auto answer = shell::dispatch(handlers, name, shell::CallBody::from_json(std::move(body)), host);
        EXPECT_EQ(answer.json, "null");
        EXPECT_TRUE(host->wait_for_emits(before + 1, std::chrono::seconds(30)));
        auto emitted = host->emitted().back();
        EXPECT_EQ(emitted.event, event);
        return json::parse(emitted.payload).value();
    }
};

std::vector<std::string> keys(const json::Map& value) {
    std::vector<std::string> out;
    for (const auto& [key, member] : value.items()) out.push_back(key);
    return out;
}

}  // namespace

TEST(VoiceCommands, StartRelayAndStopThroughTheCommandTable) {
    VoiceWorld w;
    const std::string user = provider_text;
    auto started = w.reply("voice_sidecar_start", {{"reqId", "s1"}}, "voice-sidecar-result");
    ASSERT_EQ(started["ok"], true) << started.dump();
    EXPECT_THAT(keys(started), testing::ElementsAre("data", "ok", "req_id"));
    EXPECT_EQ(started["req_id"], "s1");
    EXPECT_EQ(started["data"]["running"], true);
    EXPECT_EQ(started["data"]["backend_base_url"], "https://gw.example/v1");
    EXPECT_THAT(read_file(w.config), testing::StartsWith("# >>> quarn managed (voice sidecar) >>>\n"));
    EXPECT_THAT(read_file(w.config), testing::EndsWith(user));
    auto line = json::parse(w.starts().at(0)).value();
    EXPECT_EQ(line["local_token"], build_settings::managed_key_placeholder);
    EXPECT_EQ(line["gateway"], "https://gw.example");

    auto status = shell::dispatch(w.handlers, "voice_sidecar_status", shell::CallBody::from_json({}), w.host);
    EXPECT_EQ(json::parse(status.json).value()["pid"], started["data"]["pid"]);

    auto call =
        w.reply("voice_sidecar_call",
                {{"reqId", "c1"}, {"sdp", "v=0\r\no=offer\r\n"}, {"session", {{"z", 1}, {"a", {{"y", 2}, {"b", 3}}}}}},
                "voice-sidecar-call-result");
    ASSERT_EQ(call["ok"], true) << call.dump();
    EXPECT_EQ(call["data"], (json::Map{{"sdp", "v=0\r\no=answer\r\n"}, {"location", "/v1/realtime/calls/call_1"}}));
    EXPECT_THAT(w.recorded(),
                testing::Contains(R"(live {"sdp":"v=0\r\no=offer\r\n","session":{"a":{"b":3,"y":2},"z":1}})"));

    for (const char* id : {"call_1", "gone_already"}) {
        auto released =
            w.reply("voice_sidecar_delete_call", {{"reqId", id}, {"callId", id}}, "voice-sidecar-call-delete-result");
        EXPECT_EQ(released, (json::Map{{"data", true}, {"ok", true}, {"req_id", id}})) << id;
    }

    auto stopped = w.reply("voice_sidecar_stop", {{"reqId", "s2"}}, "voice-sidecar-result");
    EXPECT_EQ(stopped["ok"], true);
    EXPECT_EQ(stopped["data"], json::parse(json::dump(voice::idle_status().to_json())).value());
    EXPECT_EQ(read_file(w.config), user);
    EXPECT_FALSE(testkit::process_alive(started["data"]["pid"].get<std::uint32_t>()));

    auto refused = w.reply("voice_sidecar_call", {{"reqId", "c2"}, {"sdp", "v=0"}, {"session", json::Record::object()}},
                           "voice-sidecar-call-result");
    EXPECT_EQ(refused, (json::Map{{"error", "语音 sidecar 未运行"}, {"ok", false}, {"req_id", "c2"}}));
}

TEST(VoiceCommands, StartRefusals) {
    struct Case {
        const char* name;
        std::function<void(VoiceWorld&)> arrange;
        const char* error;
        bool fetches = true;
    };
    const std::string managed = "请先启用 quarn 托管配置";
    const std::string foreign = "语音需要 quarn 托管认证";
    const std::string stale = "语音需要当前工作区的 quarn 网关配置；请先同步配置";
    std::vector<Case> cases = {
        {"chatgpt mode", [](VoiceWorld& w) { (void)w.store->set("chatgpt_login_mode", "1"); }, managed.c_str(), false},
        {"handoff", [](VoiceWorld& w) { write_file(w.home.home() / ".quarn" / "handoff", ""); }, managed.c_str(),
         false},
        {"no codex home",
         [](VoiceWorld& w) {
             for (auto name : {"HOME", "CODEX_HOME", "USERPROFILE"}) w.home.env().unset(name);
         },
         "无法解析 Codex config.toml"},
        {"no config", [](VoiceWorld& w) { std::filesystem::remove(w.config); }, "请先同步 quarn 配置"},
        {"bad toml", [](VoiceWorld& w) { write_file(w.config, "a = \n"); }, "Codex config.toml 无效"},
        {"other provider", [](VoiceWorld& w) { write_file(w.config, "model_provider = \"openai\"\n"); },
         "语音需要当前 quarn 托管 provider"},
        {"no provider table", [](VoiceWorld& w) { write_file(w.config, "model_provider = \"quarn\"\n"); },
         "缺少 quarn provider"},
        {"base_url not text",
         [](VoiceWorld& w) {
             write_file(w.config, "model_provider = \"quarn\"\n[model_providers.quarn]\nbase_url = 1\n");
         },
         "缺少网关地址"},
        {"no token",
         [](VoiceWorld& w) {
             write_file(w.config,
                        "model_provider = \"quarn\"\n[model_providers.quarn]\nbase_url = \"https://gw.example\"\n");
         },
         "缺少网关 token"},
        {"stale token",
         [](VoiceWorld& w) { w.admin.on("GET", me_config_path, testkit::Reply::json(me_config("gw-token-2"))); },
         stale.c_str()},
        {"other gateway",
         [](VoiceWorld& w) {
             w.admin.on("GET", me_config_path, testkit::Reply::json(me_config("gw-token", "https://gw2.example")));
         },
         stale.c_str()},
        {"no auth.json", [](VoiceWorld& w) { std::filesystem::remove(w.home.codex_home() / "auth.json"); },
         "请先同步 quarn 认证"},
        {"auth.json not json", [](VoiceWorld& w) { write_file(w.home.codex_home() / "auth.json", "{"); },
         "auth.json 无效"},
        {"chatgpt login in auth.json",
         [](VoiceWorld& w) {
             write_file(w.home.codex_home() / "auth.json",
                        json::dump(json::Map{{"OPENAI_API_KEY", build_settings::managed_key_placeholder},
                                             {"tokens", {{"id_token", "x"}}}}));
         },
         foreign.c_str()},
        {"another key", [](VoiceWorld& w) { write_file(w.home.codex_home() / "auth.json", stub_auth("sk-mine")); },
         foreign.c_str()},
        {"no key", [](VoiceWorld& w) { write_file(w.home.codex_home() / "auth.json", "{}"); }, foreign.c_str()},
        {"signed out after the fetch",
         [](VoiceWorld& w) {
             w.admin.on("GET", me_config_path, [&w](const testkit::RecordedRequest&) {
                 (void)w.store->remove("access_token");
                 return testkit::Reply::json(me_config());
             });
         },
         "未登录"},
    };
    for (auto& c : cases) {
        VoiceWorld w;
        c.arrange(w);
        auto started = voice::voice_sidecar_start_impl();
        ASSERT_FALSE(started) << c.name;
        EXPECT_EQ(started.error(), c.error) << c.name;
        EXPECT_EQ(w.admin.requests_to(me_config_path).empty(), !c.fetches) << c.name;
        EXPECT_TRUE(w.starts().empty()) << c.name;
    }
}

TEST(VoiceCommands, GatewayMismatchStopsARunningSidecar) {
    VoiceWorld w;
    auto started = voice::voice_sidecar_start_impl();
    ASSERT_TRUE(started) << started.error();
    w.admin.on("GET", me_config_path, testkit::Reply::json(me_config("rotated")));
    EXPECT_EQ(voice::voice_sidecar_start_impl().error(), "语音需要当前工作区的 quarn 网关配置；请先同步配置");
    EXPECT_FALSE(voice::status().running);
    EXPECT_EQ(read_file(w.config), provider_text);
    EXPECT_FALSE(testkit::process_alive(*started->pid));
}

TEST(VoiceCommands, TokenWriteDuringTheFetchCancelsTheStart) {
    VoiceWorld w;
    w.admin.on("GET", me_config_path, [](const testkit::RecordedRequest&) {
        (void)account::keychain_set(account::access_token_key, "access-2");
        return testkit::Reply::json(me_config());
    });
    EXPECT_EQ(voice::voice_sidecar_start_impl().error(), "voice 启动已被取消（会话或停止状态已变化）");
    EXPECT_TRUE(w.starts().empty());
    EXPECT_EQ(read_file(w.config), provider_text);
}

TEST(VoiceCommands, StopRemovesALeftoverBlockEvenWithNothingRunning) {
    VoiceWorld w;
    auto block = voice::config_text(provider_text, "https://gw.example/v1", "http://127.0.0.1:1").value();
    write_file(w.config, block);
    auto stopped = voice::voice_sidecar_stop_impl_with_hooks(w.config);
    ASSERT_TRUE(stopped) << stopped.error();
    EXPECT_FALSE(stopped->running);
    EXPECT_EQ(read_file(w.config), provider_text);
    EXPECT_TRUE(voice::voice_sidecar_stop_impl_with_hooks(std::nullopt));
}

TEST(VoiceCommands, StopWithAPoisonedAdmissionLockStillStopsAndCleans) {
    VoiceWorld w;
    auto started = voice::voice_sidecar_start_impl();
    ASSERT_TRUE(started) << started.error();
    testkit::poison(voice::START_ADMISSION);
    auto stopped = voice::voice_sidecar_stop_impl_with_hooks(w.config);
    EXPECT_EQ(stopped.error(), "voice 启动准入锁损坏");
    EXPECT_FALSE(voice::status().running);
    EXPECT_EQ(read_file(w.config), provider_text);
    EXPECT_FALSE(testkit::process_alive(*started->pid));
}
