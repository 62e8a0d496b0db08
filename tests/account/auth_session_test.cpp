#include "account/auth_session.hpp"

#include <gmock/gmock.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "account/keychain.hpp"
#include "voice/start_admission.hpp"

#include "admin_kit.hpp"

using namespace quarn;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testkit::refresh_path;
using testkit::Reply;

namespace {

struct RefreshWorld : testkit::AdminWorld {
    RefreshWorld() { sign_in("at-old", "rt-old"); }
    std::string base() const { return admin.origin(); }
};

}  // namespace

TEST(AuthRefresh, NewPairIsStoredInPlaceAndTheSnapshotStaysCurrent) {
    RefreshWorld w;
    w.admin.on("POST", refresh_path, Reply::json(R"({"access":"at-new","refresh":"rt-new","extra":[1]})"));
    std::uint64_t session = account::AUTH_SESSION.load();
    std::uint64_t epoch = voice::START_EPOCH.load();

    auto refreshed = account::refresh_access_with_snapshot(std::nullopt, w.base() + "//");
    ASSERT_TRUE(refreshed) << refreshed.error();
    EXPECT_EQ(refreshed->access_token, "at-new");
    EXPECT_EQ(refreshed->snapshot, (account::AuthSnapshot{"rt-new", session}));
    EXPECT_EQ(w.store->peek("access_token"), "at-new");
    EXPECT_EQ(w.store->peek("refresh_token"), "rt-new");
    EXPECT_EQ(account::AUTH_SESSION.load(), session);
    EXPECT_EQ(voice::START_EPOCH.load(), epoch);

    auto sent = w.admin.requests_to(refresh_path);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, R"({"refresh":"rt-old"})");
    EXPECT_EQ(sent[0].header("content-type"), "application/json");
    EXPECT_EQ(sent[0].header("x-device-id"), "device-0123456789abcdef");
    EXPECT_EQ(sent[0].header_count("authorization"), 0u);

    auto again = account::refresh_access_with_snapshot(refreshed->snapshot, w.base());
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(w.admin.requests_to(refresh_path).size(), 2u) << "the returned snapshot passes the freshness test";
}

TEST(AuthRefresh, FailuresLeaveTheSessionAsItWas) {
    struct Case {
        const char* name;
        Reply reply;
        const char* error_start;
        const char* error_rest;
    };
    const Case cases[] = {
        {"server error", Reply::json("{}", 500),
         "refresh 失败（请重新登录）: ", "/api/v1/auth/refresh: status code 500"},
        {"server error cut short", Reply::cut_short(500),
         "refresh 失败（请重新登录）: ", "/api/v1/auth/refresh: status code 500"},
        {"no refresh", Reply::json(R"({"access":"at-x"})"), "refresh 响应解析失败: ", "missing field `refresh`"},
        {"wrong type", Reply::json(R"({"access":1,"refresh":"r"})"), "refresh 响应解析失败: ", "`access`"},
        {"not json", Reply::text(R"({"access":"at-leak)"), "refresh 响应解析失败: ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RefreshWorld w;
        w.admin.on("POST", refresh_path, c.reply);
        std::uint64_t session = account::AUTH_SESSION.load();
        auto failed = account::refresh_access(w.base());
        ASSERT_FALSE(failed);
        EXPECT_TRUE(failed.error().starts_with(c.error_start)) << failed.error();
        EXPECT_THAT(failed.error(), HasSubstr(c.error_rest));
        EXPECT_THAT(failed.error(), Not(HasSubstr("at-leak")));
        EXPECT_EQ(w.store->peek("access_token"), "at-old");
        EXPECT_EQ(w.store->peek("refresh_token"), "rt-old");
        EXPECT_EQ(account::AUTH_SESSION.load(), session);
        EXPECT_EQ(w.revocations(), 0u);
    }
}

TEST(AuthRefresh, NothingIsSentWithoutARefreshTokenOrForAStaleSnapshot) {
    RefreshWorld w;
    w.admin.on("POST", refresh_path, Reply::json(R"({"access":"a","refresh":"r"})"));
    auto captured = account::capture_auth_snapshot();
    ASSERT_TRUE(captured) << captured.error();
    EXPECT_EQ(captured->access_token, "at-old");
    EXPECT_EQ(captured->snapshot.refresh_token, "rt-old");

    ASSERT_TRUE(account::save_tokens("at-2", "rt-2"));
    auto stale = account::refresh_access_with_snapshot(captured->snapshot, w.base());
    EXPECT_EQ(stale.error(), account::session_changed);

    ASSERT_TRUE(w.store->remove("refresh_token"));
    EXPECT_EQ(account::refresh_access(w.base()).error(), account::no_refresh_token);
    ASSERT_TRUE(w.store->remove("access_token"));
    EXPECT_EQ(account::capture_auth_snapshot().error(), account::not_signed_in_no_access);
    EXPECT_THAT(w.admin.requests(), IsEmpty());
}

TEST(AuthRefresh, UnauthorizedRefreshSignsOutOnce) {
    // A 401 is the answer also when its body breaks off.
    for (const Reply& reply : {Reply::json(R"({"detail":"rt-old is spent"})", 401), Reply::cut_short(401)}) {
        SCOPED_TRACE(reply.cut ? "cut short" : "whole");
        RefreshWorld w;
        ASSERT_TRUE(w.store->set("user_id", "u-1"));
        ASSERT_TRUE(w.store->set("active_workspace", "ws-1"));
        w.admin.on("POST", refresh_path, reply);
        std::uint64_t session = account::AUTH_SESSION.load();
        std::uint64_t epoch = voice::START_EPOCH.load();

        auto revoked = account::refresh_access(w.base());
        EXPECT_EQ(revoked.error(), account::session_revoked);
        EXPECT_EQ(account::AUTH_SESSION.load(), session + 1);
        EXPECT_EQ(voice::START_EPOCH.load(), epoch + 1);
        for (auto key : {"access_token", "refresh_token", "user_id"})
            EXPECT_EQ(w.store->peek(key), std::nullopt) << key;
        EXPECT_EQ(w.store->peek("active_workspace"), "ws-1");
        EXPECT_EQ(w.store->peek("device_id"), "device-0123456789abcdef");

        auto lines = w.activity_lines();
        ASSERT_EQ(lines.size(), 1u);
        auto record = json::parse_strict(lines[0]).value();
        EXPECT_EQ(record["type"], "auth.session");
        EXPECT_EQ(record["summary"], "会话已在服务器端撤销");
        EXPECT_EQ(record["status"], "ok");
        EXPECT_EQ(record["payload"]["source"], "refresh-revoked");
        EXPECT_FALSE(record.contains("error"));
        ASSERT_EQ(w.revocations(), 1u);
        EXPECT_EQ(w.host->emitted("session-revoked").back().payload, R"({"reason":"refresh-revoked"})");
    }
}

TEST(AuthRefresh, RevocationReportsEveryCleanupFailure) {
    RefreshWorld w;
    w.admin.on("POST", refresh_path, Reply::json("{}", 401));
    w.store->fail_on("access_token", "store says no");
    w.store->fail_on("user_id", "locked item");
    auto revoked = account::refresh_access(w.base());
    EXPECT_EQ(revoked.error(), "SESSION_REVOKED：会话已撤销，本机清理失败：store says no; locked item");
    EXPECT_EQ(w.store->peek("refresh_token"), std::nullopt) << "the next delete is still attempted";
    auto lines = w.activity_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(json::parse_strict(lines[0]).value()["status"], "failed");
    EXPECT_EQ(w.revocations(), 1u);
}

// An answer of any kind that arrives after the session moved is thrown away.
TEST(AuthRefresh, LateAnswersAreDiscarded) {
    struct Case {
        const char* name;
        int status;
        std::function<void()> meanwhile;
        std::optional<std::string> access_after, refresh_after;
    };
    const Case cases[] = {
        {"sign-in, then new pair", 200, [] { (void)account::save_tokens("at-in", "rt-in"); }, "at-in", "rt-in"},
        {"sign-in, then 401", 401, [] { (void)account::save_tokens("at-in", "rt-in"); }, "at-in", "rt-in"},
        {"sign-out, then new pair", 200, [] { (void)account::keychain_delete("refresh_token"); }, "at-old",
         std::nullopt},
        {"rotated elsewhere, then 401", 401, [] { (void)account::plain_set("refresh_token", "rt-other"); }, "at-old",
         "rt-other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RefreshWorld w;
        w.admin.on("POST", refresh_path, [&c](const testkit::RecordedRequest&) {
            c.meanwhile();
            return Reply::json(R"({"access":"at-late","refresh":"rt-late"})", c.status);
        });
        auto late = account::refresh_access(w.base());
        EXPECT_EQ(late.error(), account::session_changed);
        EXPECT_EQ(w.store->peek("access_token"), c.access_after);
        EXPECT_EQ(w.store->peek("refresh_token"), c.refresh_after);
        EXPECT_EQ(w.revocations(), 0u);
        EXPECT_THAT(w.activity_lines(), IsEmpty());
    }
}

// Two callers that got 401 with the same session refresh together: one request, one answer for both.
// The leader's request is held until the second caller has read the session, so they always overlap.
TEST(AuthRefresh, OverlappingRefreshesShareOneRequest) {
    for (bool rotating : {true, false}) {
        SCOPED_TRACE(rotating ? "rotating server" : "non-rotating server");
        RefreshWorld w;
        std::mutex m;
        std::string current_refresh = "rt-0";
        int issued = 0;
        w.admin.on("POST", refresh_path, [&](const testkit::RecordedRequest& request) {
            std::lock_guard lock(m);
            if (request.body != json::dump(json::Map{{"refresh", current_refresh}})) return Reply::json("{}", 401);
            ++issued;
            if (rotating) current_refresh = "rt-" + std::to_string(issued);
            return Reply::json(
                json::dump(json::Map{{"access", "at-" + std::to_string(issued)}, {"refresh", current_refresh}}));
        });
        w.sign_in("at-0", "rt-0");
        for (int round = 1; round <= 20; ++round) {
            std::mutex gate_mutex;
            std::condition_variable gate;
            int reads = 0;
            account::RefreshStore store{
                .read_refresh_token =
                    [&] {
                        {
                            std::lock_guard lock(gate_mutex);
                            ++reads;
                        }
                        gate.notify_all();
                        return account::keychain_get(account::refresh_token_key);
                    },
                .send_refresh =
                    [&](std::string_view base, std::string_view token) {
                        std::unique_lock lock(gate_mutex);
                        gate.wait_for(lock, std::chrono::seconds(10), [&] { return reads >= 2; });
                        lock.unlock();
                        return account::do_refresh(base, token);
                    },
                .store_pair = [](const account::RefreshResponse& pair) -> Result<void> {
                    TRY(account::plain_set(account::access_token_key, pair.access));
                    return account::plain_set(account::refresh_token_key, pair.refresh);
                },
                .sign_out = [] { return account::keychain_delete(account::refresh_token_key); },
            };
            std::uint64_t session = account::AUTH_SESSION.load();
            Result<account::RefreshedSession> answers[2] = {fail("unset"), fail("unset")};
            {
                std::jthread first(
                    [&] { answers[0] = account::AUTH_SESSION.refresh_with_snapshot({}, w.base(), store); });
                std::jthread second(
                    [&] { answers[1] = account::AUTH_SESSION.refresh_with_snapshot({}, w.base(), store); });
            }
            std::string expected = "at-" + std::to_string(round);
            for (const auto& answer : answers) {
                ASSERT_TRUE(answer) << answer.error();
                EXPECT_EQ(answer->access_token, expected);
            }
            EXPECT_EQ(w.admin.requests_to(refresh_path).size(), static_cast<std::size_t>(round));
            EXPECT_EQ(account::AUTH_SESSION.load(), session);
            EXPECT_EQ(w.store->peek("access_token"), expected);
        }
        EXPECT_EQ(w.revocations(), 0u);
    }
}
