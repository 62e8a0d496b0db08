#include <gmock/gmock.h>

#include <thread>

#include "build_settings.hpp"
#include "support/fake_http_server.hpp"
#include "voice/process_slot.hpp"
#include "voice_page/call_relay.hpp"

using namespace quarn;
using testkit::Reply;

namespace {

// A scripted server standing in the slot where a running sidecar would be.
struct RelayWorld {
    testkit::FakeHttpServer sidecar;
    RelayWorld() { occupy(sidecar.port()); }
    ~RelayWorld() { voice::PROCESS.lock().guard->reset(); }
    static void occupy(int port) {
        *voice::PROCESS.lock().guard = voice::Process{
            .backend_base_url = "https://gw.example/v1", .pid = 1, .port = static_cast<std::uint16_t>(port)};
    }
};

Reply sdp_reply(std::string body, int status = 201, bool location = true) {
    Reply reply = Reply::text(std::move(body), status);
    reply.content_type = "application/sdp";
    if (location) reply.headers = {{"Location", "/v1/realtime/calls/rtc_9"}};
    return reply;
}

const json::Record session = {{"model", "m"}};

}  // namespace

TEST(VoiceRelay, OfferAndSessionAreCheckedBeforeAnyRequest) {
    RelayWorld w;
    const std::string refused = "语音 SDP/session 无效";
    std::string too_long = "v=0" + std::string(voice::max_offer_bytes - 2, 'a');
    for (const std::string& offer : {std::string(), std::string("v="), std::string("x=0\r\n"), too_long})
        EXPECT_EQ(voice::voice_sidecar_call_impl(offer, session).error(), refused) << offer.size();
    for (const json::Record& bad : {json::Record::array(), json::Record(nullptr), json::Record("text")})
        EXPECT_EQ(voice::voice_sidecar_call_impl("v=0", bad).error(), refused) << bad.dump();
    EXPECT_TRUE(w.sidecar.requests().empty());

    w.sidecar.on("POST", "/live", sdp_reply("v=0\r\n"));
    std::string largest = "v=0" + std::string(voice::max_offer_bytes - 3, 'a');
    auto answered = voice::voice_sidecar_call_impl(largest, session);
    ASSERT_TRUE(answered) << answered.error();
    auto sent = w.sidecar.requests_to("/live").at(0);
    EXPECT_EQ(sent.header("authorization"), "Bearer " + std::string(build_settings::managed_key_placeholder));
    EXPECT_EQ(sent.header("accept"), "application/sdp");
    EXPECT_EQ(sent.header("content-type"), "application/json");
    EXPECT_EQ(json::parse(sent.body).value()["sdp"].get<std::string>().size(), voice::max_offer_bytes);
    EXPECT_EQ(answered->location, "/v1/realtime/calls/rtc_9");
}

TEST(VoiceRelay, CallAnswersAndTheirTexts) {
    struct Case {
        Reply reply;
        const char* error;  // null: the answer is accepted
    } cases[] = {
        {sdp_reply("v=0\r\ns=-\r\n"), nullptr},
        {sdp_reply("v=0", 200), nullptr},
        {sdp_reply("unauthorized", 401), "语音 sidecar 拒绝会话（HTTP 401）"},
        {Reply::cut_short(401), "语音 sidecar 拒绝会话（HTTP 401）"},
        {Reply::stalled(401), "语音 sidecar 拒绝会话（HTTP 401）"},
        {sdp_reply("", 502), "语音 sidecar 拒绝会话（HTTP 502）"},
        {sdp_reply("v=0\r\n", 201, false), "语音 sidecar 没有返回 call 地址"},
        {sdp_reply("v=0\xff\xfe"), "语音 sidecar 返回内容无效"},
        {sdp_reply("v="), "语音 sidecar 返回了无效 SDP"},
        {sdp_reply("o=0\r\n"), "语音 sidecar 返回了无效 SDP"},
    };
    for (auto& c : cases) {
        RelayWorld w;
        w.sidecar.on("POST", "/live", c.reply);
        auto answered = voice::voice_sidecar_call_impl("v=0\r\n", session);
        if (!c.error) {
            ASSERT_TRUE(answered) << answered.error();
            EXPECT_EQ(answered->sdp, c.reply.body);
        } else {
            EXPECT_EQ(answered.error(), c.error) << c.reply.body;
        }
    }
}

TEST(VoiceRelay, ReleaseAnswersAndTheirTexts) {
    struct Case {
        int status;
        const char* error;
    } cases[] = {{200, nullptr},
                 {204, nullptr},
                 {404, nullptr},
                 {410, nullptr},
                 {202, "语音 call 释放失败"},
                 {302, "语音 call 释放失败"},
                 {401, "语音 call 释放失败（HTTP 401）"},
                 {500, "语音 call 释放失败（HTTP 500）"}};
    for (const auto& c : cases) {
        RelayWorld w;
        Reply reply = Reply::text("", c.status);
        if (c.status == 302) reply.headers = {{"Location", "/elsewhere"}};
        w.sidecar.on("DELETE", "/v1/realtime/calls/rtc_9-A", reply);
        auto released = voice::voice_sidecar_delete_call_impl("rtc_9-A");
        if (!c.error)
            EXPECT_TRUE(released) << c.status << released.error();
        else
            EXPECT_EQ(released.error(), c.error) << c.status;
        auto sent = w.sidecar.requests_to("/v1/realtime/calls/rtc_9-A").at(0);
        EXPECT_EQ(sent.header("authorization"), "Bearer " + std::string(build_settings::managed_key_placeholder));
        EXPECT_TRUE(sent.body.empty());
    }
}

TEST(VoiceRelay, ReleaseStatusCountsWhateverBecameOfItsBody) {
    struct Case {
        Reply reply;
        const char* error;
    } cases[] = {{Reply::cut_short(404), nullptr},
                 {Reply::cut_short(410), nullptr},
                 {Reply::stalled(410), nullptr},
                 {Reply::cut_short(401), "语音 call 释放失败（HTTP 401）"},
                 {Reply::cut_short(500), "语音 call 释放失败（HTTP 500）"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.reply.status) + (c.reply.cut ? " cut short" : " stalled"));
        RelayWorld w;
        w.sidecar.on("DELETE", "/v1/realtime/calls/rtc_9", c.reply);
        auto released = voice::voice_sidecar_delete_call_impl("rtc_9");
        if (!c.error)
            EXPECT_TRUE(released) << released.error();
        else
            EXPECT_EQ(released.error(), c.error);
    }
}

TEST(VoiceRelay, MalformedCallIdsAreNotSent) {
    RelayWorld w;
    for (const std::string& id : {std::string(), std::string("a/b"), std::string("a.b"), std::string("a b"),
                                  std::string("%2e"), std::string(voice::max_call_id_length + 1, 'a')})
        EXPECT_EQ(voice::voice_sidecar_delete_call_impl(id).error(), "语音 call id 无效") << id;
    EXPECT_TRUE(w.sidecar.requests().empty());
    w.sidecar.on("DELETE", "/v1/realtime/calls/" + std::string(voice::max_call_id_length, 'a'), Reply::text("", 204));
    EXPECT_TRUE(voice::voice_sidecar_delete_call_impl(std::string(voice::max_call_id_length, 'a')));
}

TEST(VoiceRelay, NoSidecarOrNoAnswer) {
    EXPECT_EQ(voice::voice_sidecar_call_impl("v=0", session).error(), "语音 sidecar 未运行");
    EXPECT_EQ(voice::voice_sidecar_delete_call_impl("c").error(), "语音 sidecar 未运行");
    {
        // A start or shutdown holding the slot counts as not running.
        auto held = voice::PROCESS.lock();
        std::thread([] {
            EXPECT_EQ(voice::voice_sidecar_delete_call_impl("c").error(), "语音 sidecar 未运行");
        }).join();
    }
    RelayWorld::occupy(testkit::unused_loopback_port());
    EXPECT_EQ(voice::voice_sidecar_call_impl("v=0", session).error(), "语音 sidecar 连接失败");
    EXPECT_EQ(voice::voice_sidecar_delete_call_impl("c").error(), "语音 call 释放连接失败");
    EXPECT_TRUE(voice::status().running) << "a failing relay leaves the slot alone";
    voice::PROCESS.lock().guard->reset();
}
