/*
 * Checks how a policy reply from the admin server becomes a PolicyEnforce, when that policy forces
 * the organisation channel, and what the commands and the handoff marker do as a result. The path
 * runs from the reply set on the test's admin server through the fetch to
 * policy_forces_org_channel and on to the command answers. A failed request or a reply for another
 * workspace gives the empty PolicyEnforce, which forces nothing. Tests set the reply, sign in
 * where a stored token is needed, then call; tables that need a world build a new one per row, so
 * no state carries over.
 */
#include "account/policy.hpp"

#include <fstream>

#include <gmock/gmock.h>

#include "account/commands.hpp"
#include "account/handoff.hpp"
#include "account/login_mode.hpp"
#include "account/workspace_selection.hpp"
#include "platform/thread.hpp"

#include "admin_kit.hpp"

using namespace quarn;
using account::PolicyEnforce;
using testkit::Reply;

namespace {

constexpr const char* policy_path = "/api/v1/me/policy";
// Means that no workspace is asked for; a reply without a workspace_id is then accepted, as the
// first row of the table below shows.
const std::optional<std::string> no_workspace{};

struct PolicyWorld : testkit::CommandWorld {
    // Passes the token itself, so these fetches need no sign_in before them.
    PolicyEnforce fetch(const std::optional<std::string>& workspace, int timeout_seconds = 10) {
        return account::fetch_policy_enforce_timeout(admin.origin(), "at-1", workspace, timeout_seconds);
    }
    // Goes through dispatch with the page and hands back the answer as JSON text, which is why
    // tests compare it with strings such as "true" and "null".
    std::string call(const char* name, json::Record body = json::Record::object()) {
        return shell::dispatch(handlers, name, shell::CallBody::from_json(std::move(body)), page).json;
    }
    // Spelled out by hand instead of taken from handoff_path, so the tests also hold the location
    // fixed.
    std::filesystem::path marker() const { return home.home() / ".quarn" / "handoff"; }
    void plant_marker(const std::filesystem::path& path) const {
        // Needed first: an ofstream does not create directories and would fail without a word.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "quarn cleanup handoff\n";
    }
};

}  // namespace

TEST(PolicyFetch, RepliesMapToThePolicyFields) {
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::string> workspace;
        PolicyEnforce expected;
    };
    // Just the policy member, with no outer braces, so that a row can put its own workspace
    // members in front and close the object itself.
    const std::string full_policy =
        R"("policy":{"reasoning_effort":"xhigh","pause_auto_update":true,"loginMethod":"email-magic-link",)"
        R"("marketplace":{"disabledPlugins":[" a ","",3,"b"]},"mcp":{"deny":[" padded ","",7,"plain"]},)"
        R"("quotaCapTokens":100,"features":{"personalChatgpt":false}})";
    // The two lists follow different rules. disabledPlugins keeps strings as they are, so " a "
    // and "" stay and just the 3 goes; mcp.deny is trimmed and loses empty entries, so " padded ",
    // "", 7, "plain" leaves two.
    const PolicyEnforce full{.workspace_type = "enterprise",
                             .reasoning_effort = "xhigh",
                             .pause_auto_update = true,
                             .login_method = "email-magic-link",
                             .disabled_plugins = {" a ", "", "b"},
                             .mcp_deny = {"padded", "plain"},
                             .quota_cap_tokens = 100,
                             .personal_chatgpt = false};
    // With a workspace asked for, the reply must name the same one as a string, or all of it is
    // dropped: "12" does not accept the number 12. An empty workspace_type is dropped alone;
    // pause_auto_update beside it stays, and its false is not the same as missing. Zero, negative,
    // fractional and quoted caps count as no cap, while 18446744073709551615, which is 2^64 - 1,
    // still fits.
    const Case cases[] = {
        {"every field", R"({"workspace_type":"enterprise",)" + full_policy + "}", no_workspace, full},
        {"echoed workspace", R"({"workspace_id":"ab-12","workspace_type":"enterprise",)" + full_policy + "}", "ab-12",
         full},
        {"workspace id missing", R"({"workspace_type":"enterprise",)" + full_policy + "}", "ab-12", {}},
        {"workspace id a number", R"({"workspace_id":12,"workspace_type":"team"})", "12", {}},
        {"another workspace", R"({"workspace_id":"cd-34","workspace_type":"team"})", "ab-12", {}},
        {"unsendable id echoed",
         R"({"workspace_id":"x/y","workspace_type":"team"})",
         "x/y",
         {.workspace_type = "team"}},
        {"empty id echoed", R"({"workspace_id":"","workspace_type":"team"})", "", {.workspace_type = "team"}},
        {"no policy keeps the type", R"({"workspace_type":"team"})", no_workspace, {.workspace_type = "team"}},
        {"empty type",
         R"({"workspace_type":"","policy":{"pause_auto_update":false}})",
         no_workspace,
         {.pause_auto_update = false}},
        {"policy not an object", R"({"workspace_type":"team","policy":[1]})", no_workspace, {.workspace_type = "team"}},
        {"effort max", R"({"policy":{"reasoning_effort":"max"}})", no_workspace, {.reasoning_effort = "max"}},
        {"effort capitalised", R"({"policy":{"reasoning_effort":"High"}})", no_workspace, {}},
        {"effort minimal", R"({"policy":{"reasoning_effort":"minimal"}})", no_workspace, {}},
        {"other login method", R"({"policy":{"loginMethod":"password"}})", no_workspace, {}},
        {"cap zero", R"({"policy":{"quotaCapTokens":0}})", no_workspace, {}},
        {"cap negative", R"({"policy":{"quotaCapTokens":-5}})", no_workspace, {}},
        {"cap fraction", R"({"policy":{"quotaCapTokens":1.5}})", no_workspace, {}},
        {"cap as text", R"({"policy":{"quotaCapTokens":"100"}})", no_workspace, {}},
        {"cap largest",
         R"({"policy":{"quotaCapTokens":18446744073709551615}})",
         no_workspace,
         {.quota_cap_tokens = UINT64_MAX}},
        {"wrong types",
         R"({"workspace_type":1,"policy":{"pause_auto_update":"yes","marketplace":{"disabledPlugins":"a"},)"
         R"("mcp":{"deny":{"a":1}},"features":{"personalChatgpt":1}}})",
         no_workspace,
         {}},
        {"not an object", R"(["policy"])", no_workspace, {}},
        {"not json", "<html>", no_workspace, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PolicyWorld w;
        w.admin.on("GET", policy_path, Reply::json(c.body));
        EXPECT_EQ(w.fetch(c.workspace), c.expected);
    }
}

TEST(PolicyFetch, SendsBearerDeviceAndOnlyAWellFormedWorkspace) {
    struct Case {
        std::optional<std::string> workspace;
        std::string query;
    };
    // An id that is empty or holds a slash is left out of the request, and no bare workspace= is
    // sent in its place.
    const Case cases[] = {{"aB-09", "workspace=aB-09"}, {"x/y", ""}, {"", ""}, {no_workspace, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.workspace.value_or("(none)"));
        PolicyWorld w;
        w.admin.on("GET", policy_path, Reply::json("{}"));
        (void)account::fetch_policy_enforce_timeout(w.admin.origin() + "///", "at-1", c.workspace, 10);
        // The origin was passed with three extra slashes; the request still counts as one to
        // policy_path, so they were cut off before the path was added.
        auto sent = w.admin.requests_to(policy_path);
        // Stops here when nothing was sent, as sent[0] would then be out of range.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].query, c.query);
        EXPECT_EQ(sent[0].header("authorization"), "Bearer at-1");
        EXPECT_EQ(sent[0].header("x-device-id"), "device-0123456789abcdef");
    }
}

TEST(PolicyFetch, FailuresGiveTheEmptyPolicyWithoutRetry) {
    // This body would force the organisation channel if it were read, so an empty result proves
    // that a bad status keeps it from being used.
    const std::string forcing = R"({"workspace_type":"enterprise","policy":{"loginMethod":"email-magic-link"}})";
    struct Case {
        const char* name;
        Reply reply;
    };
    Reply slow = Reply::json(forcing);
    // Five seconds against the limit of one second that the loop passes to fetch.
    slow.delay = std::chrono::seconds(5);
    const Case cases[] = {
        {"401", Reply::json(forcing, 401)},
        {"500", Reply::json(forcing, 500)},
        {"timed out", slow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PolicyWorld w;
        w.admin.on("GET", policy_path, c.reply);
        EXPECT_EQ(w.fetch(no_workspace, 1), PolicyEnforce{});
        // Exactly one request: a retry would show as a second.
        EXPECT_EQ(w.admin.requests_to(policy_path).size(), 1u);
    }
    // Covers a connection that fails outright. The test counts on nothing listening on port 1, and
    // the outcome must be the same as for a bad status.
    PolicyWorld closed;
    EXPECT_EQ(account::fetch_policy_enforce_timeout("http://127.0.0.1:1", "at-1", no_workspace, 2), PolicyEnforce{});
}

TEST(PolicyForcing, LoginMethodOrEnterpriseWithoutPersonalChatgpt) {
    struct Case {
        const char* name;
        PolicyEnforce policy;
        bool forced;
    };
    // There are two ways to be forced. A login method forces even when personal_chatgpt is true;
    // the type "enterprise", matched with its case, forces unless personal_chatgpt is true, so a
    // missing value counts like false.
    const Case cases[] = {
        {"empty", {}, false},
        {"login method, personal allowed", {.login_method = "email-magic-link", .personal_chatgpt = true}, true},
        {"enterprise, personal missing", {.workspace_type = "enterprise"}, true},
        {"enterprise, personal off", {.workspace_type = "enterprise", .personal_chatgpt = false}, true},
        {"enterprise, personal on", {.workspace_type = "enterprise", .personal_chatgpt = true}, false},
        {"Enterprise capitalised", {.workspace_type = "Enterprise"}, false},
        {"team", {.workspace_type = "team"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(account::policy_forces_org_channel(c.policy), c.forced);
    }
}

TEST(PolicyForcing, StoredSessionDecidesAndNoTokenAsksNothing) {
    PolicyWorld w;
    // Forces through the type alone, as the reply has no policy and so no personal_chatgpt.
    w.admin.on("GET", policy_path, Reply::json(R"({"workspace_id":"ab","workspace_type":"enterprise"})"));
    EXPECT_FALSE(account::policy_enforces_org_config(w.admin.origin(), "ab"));
    // Without a stored token the answer is no, and it is given without asking the server.
    EXPECT_TRUE(w.admin.requests().empty());
    w.sign_in("at-1", "rt-1");
    EXPECT_TRUE(account::policy_enforces_org_config(w.admin.origin(), "ab"));
    EXPECT_TRUE(account::policy_overrides_chatgpt_timeout(w.admin.origin(), "ab", 6));
    // The server still answers for ab, so asking for cd gives the empty policy and no override.
    EXPECT_FALSE(account::policy_overrides_chatgpt_timeout(w.admin.origin(), "cd", 6));
}

TEST(TeamWorkspace, PlanOrPolicyTypeSaysTeam) {
    struct Case {
        const char* name;
        std::optional<std::string> plan, type;
        bool team;
    };
    // Either value is enough: the team plan wins over the type personal. The plan ignores case but
    // not blanks, so " team" fails. Personal with a capital is still personal, while the type
    // business makes a team without a plan.
    const Case cases[] = {
        {"Team plan", "Team", std::nullopt, true},
        {"enterprise plan", "ENTERPRISE", std::nullopt, true},
        {"padded plan", " team", std::nullopt, false},
        {"pro with Personal", "pro", "Personal", false},
        {"team plan with personal", "team", "personal", true},
        {"no plan, business", std::nullopt, "business", true},
        {"no plan, no type", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        account::MeConfig config{.workspace_plan = c.plan};
        EXPECT_EQ(account::is_team_workspace(config, PolicyEnforce{.workspace_type = c.type}), c.team);
    }
}

TEST(PolicyCommands, ChatgptLoginIsOnOnlyForOne) {
    struct Case {
        std::optional<std::string> stored;
        const char* answer;
    };
    // The text 1 reads as on; "true", "0" and a missing item all read as off.
    const Case cases[] = {{"1", "true"}, {"true", "false"}, {"0", "false"}, {std::nullopt, "false"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(none)"));
        PolicyWorld w;
        if (c.stored) (void)w.store->set("chatgpt_login_mode", *c.stored);
        EXPECT_EQ(w.call("get_chatgpt_login"), c.answer);
    }
}

TEST(PolicyCommands, ChatgptPolicyAnswersAllowedOnItsEvent) {
    struct Case {
        const char* name;
        bool signed_in;
        std::string reply;
        const char* allowed;
    };
    // allowed is the opposite of forced. The last two rows hold a forcing policy that does not
    // count: one reply names cd while ab is stored, and the other has no stored token to ask with.
    const Case cases[] = {
        {"forced", true, R"({"workspace_id":"ab","policy":{"loginMethod":"email-magic-link"}})", "false"},
        {"personal allowed", true,
         R"({"workspace_id":"ab","workspace_type":"enterprise",)"
         R"("policy":{"features":{"personalChatgpt":true}}})",
         "true"},
        {"reply for another workspace", true, R"({"workspace_id":"cd","policy":{"loginMethod":"email-magic-link"}})",
         "true"},
        {"signed out", false, R"({"workspace_id":"ab","policy":{"loginMethod":"email-magic-link"}})", "true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PolicyWorld w;
        if (c.signed_in) w.sign_in("at-1", "rt-1");
        (void)w.store->set("active_workspace", "ab");
        w.admin.on("GET", policy_path, Reply::json(c.reply));
        // Counted before the call, since the event may arrive at any moment after it. With n
        // events so far, the new one has index n, and the wait is for n + 1.
        std::size_t before = w.page->emitted().size();
        // The command itself answers null; the result comes separately, as an event that carries
        // the caller's reqId as req_id.
        EXPECT_EQ(w.call("chatgpt_policy", {{"adminUrl", w.admin.origin()}, {"reqId", "q7"}}), "null");
        ASSERT_TRUE(w.page->wait_for_emits(before + 1));
        auto reply = w.page->emitted().at(before);
        EXPECT_EQ(reply.event, "chatgpt-policy-result");
        // Compared as text, so the key order data, ok, req_id is fixed too. c.allowed goes in
        // without quotes and is thus a JSON boolean.
        EXPECT_EQ(reply.payload, std::string(R"({"data":{"allowed":)") + c.allowed + R"(},"ok":true,"req_id":"q7"})");
    }
}

TEST(HandoffCommands, MarkerIsReportedOfferedAndCleared) {
    const std::string enterprise = R"({"workspace_id":"ab","workspace_type":"enterprise"})";
    const std::string team = R"({"workspace_id":"ab","workspace_type":"team"})";
    struct Case {
        const char* name;
        bool marker;
        std::string policy;
        const char* active;
        const char* visible;
    };
    // visible needs both the marker and a policy that does not force. The enterprise reply forces
    // because it says nothing about personal ChatGPT.
    const Case cases[] = {
        {"no marker", false, team, "false", "false"},
        {"marker, policy leaves the choice", true, team, "true", "true"},
        {"marker, policy forces", true, enterprise, "true", "false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PolicyWorld w;
        w.sign_in("at-1", "rt-1");
        (void)w.store->set("active_workspace", "ab");
        w.admin.on("GET", policy_path, Reply::json(c.policy));
        if (c.marker) w.plant_marker(w.marker());
        EXPECT_EQ(w.call("handoff_active"), c.active);
        EXPECT_EQ(w.call("handoff_visible", {{"adminUrl", w.admin.origin()}}), c.visible);
        auto generation = account::LOCAL_CONFIG_INTENT_GENERATION.load();
        EXPECT_EQ(w.call("clear_handoff"), "null");
        EXPECT_FALSE(std::filesystem::exists(w.marker()));
        // Goes up by one even in the row where there was no marker to remove.
        EXPECT_EQ(account::LOCAL_CONFIG_INTENT_GENERATION.load(), generation + 1);
        EXPECT_EQ(w.call("handoff_active"), "false");
    }
}

TEST(HandoffCommands, EmptyOrRelativeHomeRemovesNothing) {
    for (const char* home : {"", "relative-home"}) {
        SCOPED_TRACE(home);
        PolicyWorld w;
        testkit::TempDir work;
        // The working directory belongs to the whole process, so it is put back at the end of the
        // round. Keep to EXPECT in between: a failing ASSERT returns from the test and would skip
        // that step.
        auto previous = std::filesystem::current_path();
        std::filesystem::current_path(work.path());
        // Such a HOME makes the marker path relative to the working directory; with "" it is
        // .quarn/handoff. The canary sits just where that path leads from the temp directory, so a
        // removal would hit it.
        auto canary = std::filesystem::path(home) / ".quarn" / "handoff";
        w.plant_marker(work.path() / canary);
        w.home.env().set("HOME", home);
        auto generation = account::LOCAL_CONFIG_INTENT_GENERATION.load();
        EXPECT_EQ(w.call("clear_handoff"), "null");
        EXPECT_EQ(account::LOCAL_CONFIG_INTENT_GENERATION.load(), generation + 1);
        EXPECT_TRUE(std::filesystem::exists(work.path() / canary));
        // Done before work is destroyed, so the process is not left standing in its directory.
        std::filesystem::current_path(previous);
    }
    // With HOME missing altogether, both questions get false instead of an error.
    PolicyWorld unset;
    unset.home.env().unset("HOME");
    EXPECT_EQ(unset.call("handoff_active"), "false");
    EXPECT_EQ(unset.call("handoff_visible", {{"adminUrl", unset.admin.origin()}}), "false");
}

TEST(HandoffCommands, PoisonedSelectionLeavesMarkerAndCounter) {
    PolicyWorld w;
    w.plant_marker(w.marker());
    testkit::poison(account::WORKSPACE_SELECTION);
    auto generation = account::LOCAL_CONFIG_INTENT_GENERATION.load();
    // The answer is null in this case too; the marker and the counter are what show that nothing
    // was cleared.
    EXPECT_EQ(w.call("clear_handoff"), "null");
    EXPECT_TRUE(std::filesystem::exists(w.marker()));
    EXPECT_EQ(account::LOCAL_CONFIG_INTENT_GENERATION.load(), generation);
}

TEST(PolicyRevokesChatgpt, ModeGoesOffAndTheActivityNamesTheFlow) {
    for (bool write_fails : {false, true}) {
        SCOPED_TRACE(write_fails ? "mode write fails" : "mode written");
        PolicyWorld w;
        (void)w.store->set("chatgpt_login_mode", "1");
        // Set after the write of "1", which would otherwise fail as well and leave no mode to
        // revoke.
        if (write_fails) w.store->fail_on("chatgpt_login_mode", "store says no");
        auto generation = account::LOCAL_CONFIG_INTENT_GENERATION.load();
        {
            // The revoke runs with the selection held by the caller, and the end of the block lets
            // go of it before the checks.
            auto selection = account::hold_workspace_selection().value();
            account::revoke_local_chatgpt_choice("resync");
        }
        EXPECT_EQ(w.store->peek("chatgpt_login_mode"), write_fails ? "1" : "0");
        // The counter follows the write: a refused one leaves the mode at "1" and the count where
        // it was.
        EXPECT_EQ(account::LOCAL_CONFIG_INTENT_GENERATION.load(), generation + (write_fails ? 0 : 1));

        auto lines = w.activity_lines();
        // Both runs leave one activity record with the same fields; the failed write adds no error
        // to it.
        ASSERT_EQ(lines.size(), 1u);
        auto record = json::parse_strict(lines[0]).value();
        EXPECT_EQ(record["type"], "policy.chatgpt");
        EXPECT_EQ(record["summary"], "组织策略已收回「使用自己的 ChatGPT 订阅」，已切回组织通道");
        EXPECT_EQ(record["status"], "ok");
        // The argument of the revoke call comes back here, which is how the record tells one flow
        // from another.
        EXPECT_EQ(record["payload"]["reason"], "resync");
        EXPECT_EQ(record["payload"]["source"], "policy");
        EXPECT_FALSE(record.contains("error"));
    }
}
