/*
 * Checks the list_workspaces command, which answers null and later broadcasts an envelope with the
 * list or an error under the caller's req_id. Every world starts signed in; a test that needs no
 * access token removes it again. Success cases compare the whole envelope as text, so key order
 * counts, while failures from the server are parsed and checked field by field. The recorded
 * requests show which token was used and whether a refresh took place.
 */
#include "account/workspaces.hpp"

#include <gmock/gmock.h>

#include "account/commands.hpp"
#include "platform/thread.hpp"

#include "admin_kit.hpp"

using namespace quarn;
using ::testing::IsEmpty;
using testkit::refresh_path;
using testkit::Reply;

namespace {

constexpr const char* workspaces_path = "/api/v1/me/workspaces";

struct WorkspaceWorld : testkit::CommandWorld {
    WorkspaceWorld() { sign_in("at-1", "rt-1"); }
    // The envelope the command broadcasts for `req_id`.
    std::string list(const std::string& base, const std::string& req_id = "r1") {
        // The number of earlier events is the index of the one this call will produce, so it must
        // be read before the dispatch.
        std::size_t before = page->emitted().size();
        auto answer = shell::dispatch(handlers, "list_workspaces",
                                      shell::CallBody::from_json({{"adminUrl", base}, {"reqId", req_id}}), page);
        EXPECT_EQ(answer.json, "null");
        EXPECT_TRUE(page->wait_for_emits(before + 1));
        auto reply = page->emitted().at(before);
        EXPECT_EQ(reply.event, "list-workspaces-result");
        return reply.payload;
    }
};

}  // namespace

// The list is rebuilt from known fields: x and y from the reply are gone and the keys come out
// sorted. Fields missing from the reply get null, false or an empty list, as the row with {}
// shows.
TEST(ListWorkspaces, EnvelopesCarryTheListWithSortedKeys) {
    struct Case {
        const char* name;
        Reply reply;
        std::string data;
    };
    const Case cases[] = {
        {"full",
         Reply::json(R"({"workspaces":[{"type":"team","role":"admin","name":"A","is_active":true,"id":"a1","x":1}],)"
                     R"("workspace_pick_remembered":true,"active_workspace_id":"a1","last_workspace_id":null,"y":[]})"),
         R"({"active_workspace_id":"a1","last_workspace_id":null,"workspace_pick_remembered":true,)"
         R"("workspaces":[{"id":"a1","is_active":true,"name":"A","role":"admin","type":"team"}]})"},
        {"empty", Reply::json("{}"),
         R"({"active_workspace_id":null,"last_workspace_id":null,"workspace_pick_remembered":false,"workspaces":[]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceWorld w;
        w.admin.on("GET", workspaces_path, c.reply);
        // Two slashes at the end of the base must both be dropped for the request to hit the
        // registered path. Here data is a nested object, not a quoted string as in the profile
        // envelope.
        EXPECT_EQ(w.list(w.admin.origin() + "//"),
                  R"({"data":)" + c.data + R"(,"error":null,"ok":true,"req_id":"r1"})");
        auto sent = w.admin.requests_to(workspaces_path);
        // Stops the test if the count is wrong, since the next lines index the first request.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].query, "");
        EXPECT_EQ(sent[0].header("authorization"), "Bearer at-1");
        EXPECT_EQ(sent[0].header_count("x-device-id"), 0u);
    }
}

TEST(ListWorkspaces, FailuresReachThePageAsTheEnvelopesError) {
    struct Case {
        const char* name;
        std::vector<Reply> replies;
        // Compared at both ends only, because the middle varies: the server's address in one kind
        // of message, the parser's details in the other.
        std::string error_start, error_end;
        std::size_t refreshes;
    };
    // The row with two 401 answers registers just one reply, which also serves the repeated
    // request. It expects one refresh; the 502 row expects none, since only a 401 calls for a new
    // token.
    const Case cases[] = {
        {"item without role",
         {Reply::json(R"({"workspaces":[{"id":"a","name":"n","type":"t","is_active":false}]})")},
         "workspaces 解析失败: ",
         "missing field `role`",
         0},
        {"duplicate key",
         {Reply::json(R"({"workspaces":[],"workspaces":[]})")},
         "workspaces 解析失败: ",
         R"(duplicate key "workspaces")",
         0},
        {"401 twice",
         {Reply::json("{}", 401)},
         "拉取 workspaces 失败: http://",
         "/api/v1/me/workspaces: status code 401",
         1},
        {"server error", {Reply::json("{}", 502)}, "拉取 workspaces 失败: http://", ": status code 502", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceWorld w;
        for (const auto& reply : c.replies) w.admin.on("GET", workspaces_path, reply);
        w.admin.on("POST", refresh_path, Reply::json(R"({"access":"at-2","refresh":"rt-2"})"));
        // value() throws if the envelope is not valid JSON, which fails the test before any field
        // is read.
        auto envelope = json::parse_strict(w.list(w.admin.origin(), "r9")).value();
        EXPECT_EQ(envelope["ok"], false);
        EXPECT_TRUE(envelope["data"].is_null());
        EXPECT_EQ(envelope["req_id"], "r9");
        std::string error = envelope["error"];
        EXPECT_TRUE(error.starts_with(c.error_start)) << error;
        EXPECT_TRUE(error.ends_with(c.error_end)) << error;
        EXPECT_EQ(w.admin.requests_to(refresh_path).size(), c.refreshes);
        // The repeat has to use the token from the refresh reply, not the one the world signed in
        // with.
        if (c.refreshes) {
            EXPECT_EQ(w.admin.requests_to(workspaces_path).back().header("authorization"), "Bearer at-2");
        }
    }

    WorkspaceWorld w;
    // Only the access token is removed; rt-1 is still stored. The command nevertheless reports a
    // missing sign-in at once and does not try a refresh, so the server sees no request.
    ASSERT_TRUE(w.store->remove("access_token"));
    EXPECT_EQ(w.list(w.admin.origin()),
              R"({"data":null,"error":"未登录：缺少 access token","ok":false,"req_id":"r1"})");
    EXPECT_THAT(w.admin.requests(), IsEmpty());
}

// Fixture mode is decided before the session is looked at: the list arrives without an access
// token and without any request.
TEST(ListWorkspaces, FixtureModeAnswersTheFixtureListWithoutAsking) {
    WorkspaceWorld w;
    w.home.env().set("QUARN_MODELS_INTERACTION_MODE", "mutation");
    ASSERT_TRUE(w.store->remove("access_token"));
    EXPECT_EQ(w.list(w.admin.origin()),
              R"({"data":{"active_workspace_id":"models-acceptance-workspace",)"
              R"("last_workspace_id":"models-acceptance-workspace","workspace_pick_remembered":false,)"
              R"("workspaces":[{"id":"models-acceptance-workspace","is_active":true,)"
              R"("name":"Models acceptance fixture","role":"admin","type":"personal"}]},)"
              R"("error":null,"ok":true,"req_id":"r1"})");
    EXPECT_THAT(w.admin.requests(), IsEmpty());
}
