/*
 * Scripts two loopback HTTP servers so that the credentials one hands out are the ones the other
 * checks. A client signs in at the admin server for a token pair, uses the access token on the /me
 * routes, and reads the gateway token and address from /api/v1/me/config. The gateway then accepts
 * that second token on its own two routes. The constructor registers every route, and the replies
 * depend only on the request and fixed constants, apart from the gateway's port. Calls are counted
 * afterwards from the requests the servers recorded.
 */
#include "support/fake_org.hpp"

#include <algorithm>

#include "platform/base/json.hpp"
#include "support/codex_cli.hpp"

namespace quarn::testkit {
namespace {

// The page calls the sign-in routes itself, from the app's own scheme.
const std::vector<std::pair<std::string, std::string>> cors = {
    {"Access-Control-Allow-Origin", "*"},
    {"Access-Control-Allow-Headers", "content-type"},
    {"Access-Control-Allow-Methods", "POST"},
};

// Goes on error replies as well: without these headers a browser hides a cross-origin answer from
// the page, a 401 included.
Reply with_cors(Reply reply) {
    reply.headers.insert(reply.headers.end(), cors.begin(), cors.end());
    return reply;
}

// The verify-code and refresh routes and the paste text all take their pair from here, so each way
// of signing in yields the same tokens.
std::string token_pair() {
    return json::dump(json::Record{{"access", FakeOrg::access_token}, {"refresh", FakeOrg::refresh_token}});
}

// Leaves out the "=" padding: "abcd" becomes "YWJjZA", four characters for "abc" and two for the
// single byte left over. Empty input gives an empty string.
std::string base64url(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size is unsigned: size - 2 would wrap round for inputs
    // shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts keep bytes from 0x80 up from being sign-extended into the upper bits. "abc"
        // packs to 0x616263, whose six-bit groups 24, 22, 9 and 35 select "YWJj".
        unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        for (int shift : {18, 12, 6, 0}) out += alphabet[(n >> shift) & 63];
    }
    // One byte left over gives two characters and two bytes give three; the missing low bits count
    // as zero.
    if (std::size_t rest = bytes.size() - i; rest > 0) {
        unsigned n = (unsigned char)bytes[i] << 16 | (rest == 2 ? (unsigned char)bytes[i + 1] << 8 : 0u);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        if (rest == 2) out += alphabet[(n >> 6) & 63];
    }
    return out;
}

// A missing header is an empty optional, which equals no string, so it fails just as a wrong token
// does.
bool bearer_is(const RecordedRequest& request, std::string_view token) {
    return request.header("authorization") == "Bearer " + std::string(token);
}

Reply unauthorised() {
    return Reply::json(R"({"error":"unauthorized"})", 401);
}

// Without the parameter the team workspace is meant. The value is returned as sent, neither
// percent-decoded nor checked against the known workspaces.
std::string workspace_of(const RecordedRequest& request) {
    auto at = request.query.find("workspace=");
    if (at == std::string::npos) return FakeOrg::team_workspace;
    // For "workspace=abc&x=1" the value starts at 10 and the "&" is at 13, so three characters are
    // taken. With no "&" the count is huge and substr stops at the end of the text.
    return request.query.substr(at + 10, request.query.find('&', at) - (at + 10));
}

std::string completed_reply() {
    json::Record content{{"type", "output_text"}, {"text", FakeOrg::gateway_reply}};
    json::Record item{
        {"type", "message"}, {"role", "assistant"}, {"id", "msg_demo"}, {"content", json::Record::array({content})}};
    // The reply text travels only in the output_item.done event; the created and completed events
    // frame it and must carry the same response id.
    return sse({
        sse_event(R"({"type":"response.created","response":{"id":"resp_demo"}})"),
        sse_event(json::dump(json::Record{{"type", "response.output_item.done"}, {"item", item}})),
        sse_event(R"({"type":"response.completed","response":{"id":"resp_demo","usage":{"input_tokens":1,)"
                  R"("input_tokens_details":null,"output_tokens":1,"output_tokens_details":null,"total_tokens":2}}})"),
    });
}

}  // namespace

std::string FakeOrg::paste_token() {
    return base64url(token_pair());
}

FakeOrg::FakeOrg(int admin_port) : m_admin(FixedPort{admin_port}) {
    FakeAdminServer& a = m_admin;
    // A browser asks with OPTIONS before it posts JSON to another origin, and sends the POST only
    // if this answer allows it.
    for (const char* path : {"/api/v1/auth/magic-link", "/api/v1/auth/verify-code", "/api/v1/auth/client-exchange",
                             "/api/v1/auth/kick-device"})
        a.on("OPTIONS", path, with_cors(Reply::text("", 204)));
    a.on("POST", "/api/v1/auth/magic-link", with_cors(Reply::json("{}")));
    a.on("POST", "/api/v1/auth/verify-code", [](const RecordedRequest& request) {
        auto body = json::parse_strict(request.body);
        // The checks run left to right, so a body that is malformed, no object or without a code
        // gets the 401 and is never indexed.
        bool right = body && body->is_object() && body->contains("code") && (*body)["code"] == email_code;
        return with_cors(right ? Reply::json(token_pair()) : Reply::json(R"({"error":"invalid_code"})", 401));
    });
    a.on("POST", "/api/v1/auth/refresh", Reply::json(token_pair()));

    // Takes a plain function pointer, so only lambdas without captures fit. The config route needs
    // `this` and therefore makes the same check itself.
    auto signed_in = [](Reply (*answer)(const RecordedRequest&)) {
        return [answer](const RecordedRequest& request) {
            return bearer_is(request, access_token) ? answer(request) : unauthorised();
        };
    };
    a.on("GET", "/api/v1/me", signed_in([](const RecordedRequest&) {
             return Reply::json(json::dump(
                 json::Record{{"email", email},
                              {"plan", "team"},
                              {"workspace", {{"id", team_workspace}, {"name", "Demo Team"}, {"kind", "team"}}},
                              {"models", json::Record::array({"gpt-5-codex", "o4-mini"})},
                              {"billing",
                               {{"subscription_used_micros", 1'250'000},
                                {"subscription_quota_micros", 20'000'000},
                                {"balance_micros", 7'500'000}}}}));
         }));
    a.on("GET", "/api/v1/me/workspaces", signed_in([](const RecordedRequest&) {
             json::Record team{{"id", team_workspace},
                               {"name", "Demo Team"},
                               {"type", "team"},
                               {"role", "owner"},
                               {"is_active", true}};
             json::Record personal{{"id", personal_workspace},
                                   {"name", "Ada (personal)"},
                                   {"type", "personal"},
                                   {"role", "owner"},
                                   {"is_active", false}};
             return Reply::json(json::dump(json::Record{{"workspaces", json::Record::array({team, personal})},
                                                        {"active_workspace_id", team_workspace},
                                                        {"workspace_pick_remembered", false}}));
         }));
    // Nothing is stored: /me and /me/workspaces go on naming the team workspace as the active one
    // after a selection.
    a.on("POST", "/api/v1/me/workspace/select",
         signed_in([](const RecordedRequest&) { return Reply::json(R"({"ok":true})"); }));
    a.on("GET", "/api/v1/me/prefs", signed_in([](const RecordedRequest&) { return Reply::json(R"({"prefs":{}})"); }));
    a.on("GET", "/api/v1/me/policy", signed_in([](const RecordedRequest& request) {
             return Reply::json(json::dump(json::Record{{"workspace_id", workspace_of(request)},
                                                        {"workspace_type", "team"},
                                                        {"policy", json::Record::object()}}));
         }));
    // The link between the two servers: the gateway's port is known only at run time, so the
    // address is built for each request.
    a.on("GET", "/api/v1/me/config", [this](const RecordedRequest& request) {
        if (!bearer_is(request, access_token)) return unauthorised();
        return Reply::json(json::dump(json::Record{{"token", gateway_token},
                                                   {"base_url", gateway_base_url()},
                                                   {"models", json::Record::array({"gpt-5-codex", "o4-mini"})},
                                                   {"workspace_id", workspace_of(request)},
                                                   {"workspace_plan", "team"}}));
    });

    // The connection self-test checks the gateway token against the model list.
    m_gateway.on("GET", "/v1/models", [](const RecordedRequest& request) {
        // The admin server's access token is refused here; a client must have fetched its config
        // first.
        if (!bearer_is(request, gateway_token)) return unauthorised();
        json::Record list = json::Record::array();
        for (const char* id : {"gpt-5-codex", "o4-mini"})
            list.push_back(json::Record{{"id", id}, {"object", "model"}, {"owned_by", "demo"}});
        return Reply::json(json::dump(json::Record{{"object", "list"}, {"data", list}}));
    });

    m_gateway.on("POST", "/v1/responses", [](const RecordedRequest& request) {
        if (!bearer_is(request, gateway_token)) return unauthorised();
        // A request without streaming (the model test) gets the whole response object.
        auto asked = json::parse(request.body);
        // Only an explicit false selects the plain object. A body that does not parse or has no
        // "stream" field gets the event stream.
        if (asked && asked->is_object() && asked->contains("stream") && (*asked)["stream"] == false)
            return Reply::json(R"({"id":"resp_demo","object":"response","status":"completed"})");
        auto reply = Reply::text(completed_reply());
        reply.content_type = "text/event-stream";
        return reply;
    });
}

std::size_t FakeOrg::authorised_model_calls() const {
    // Kept in a local because requests_to returns a new vector each time, and begin and end must
    // come from the same one.
    auto calls = m_gateway.requests_to("/v1/responses");
    return std::count_if(calls.begin(), calls.end(),
                         [](const RecordedRequest& r) { return bearer_is(r, gateway_token); });
}

}  // namespace quarn::testkit
