// Tokens planted in every place an answer can carry them must never come back in a text.
#include <gmock/gmock.h>

#include "account/admin_http.hpp"
#include "account/auth_session.hpp"
#include "account/me_config.hpp"
#include "account/workspaces.hpp"

#include "admin_kit.hpp"

using namespace quarn;
using ::testing::IsEmpty;
using testkit::Reply;

namespace {

// Each token has a distinct text that appears nowhere else, so a plain substring search finds a
// leak and the printed text shows which token it was.
constexpr const char* access_token = "at-PLANTED-7f3k";
constexpr const char* refresh = "rt-PLANTED-9q2m";
constexpr const char* gateway = "gw-PLANTED-5x8z";
constexpr const char* fresh_access = "at-NEW-PLANTED-2c4v";
constexpr const char* planted[] = {access_token, refresh, gateway, fresh_access};

// One body with all four tokens, used as an error reply so that quoting any part of it in a
// message is noticed.
std::string echo_all() {
    return json::dump(
        json::Map{{"access", access_token}, {"refresh", refresh}, {"token", gateway}, {"new", fresh_access}});
}

struct LeakWorld : testkit::AdminWorld {
    // The session itself holds planted tokens, so a text built from the stored credentials is
    // caught as well as one built from a reply.
    LeakWorld() { sign_in(access_token, refresh); }
};

// Brings the outcomes of fetch_config to one text. Only ConfigFailed carries a message; the other
// error has none to search and gets a fixed word.
std::string config_error(const std::expected<std::string, account::ConfigFetchError>& fetched) {
    if (fetched) return "unexpected success";
    if (auto* failed = std::get_if<account::ConfigFailed>(&fetched.error())) return failed->message;
    return "unauthorized";
}

}  // namespace

// Each row makes one step fail, at the request, while reading the reply or during the refresh, and
// then searches the three places where text comes out: the returned error, standard error and the
// activity lines.
TEST(TokenLeak, NoPlantedTokenReachesAnErrorTextActivityLineOrStandardError) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, Reply>> routes;  // "METHOD path"
        std::function<std::string(const std::string& base)> run;
    };
    // error() may only be read when the call failed, so a row using these helpers must be one that
    // cannot succeed.
    auto me_config = [](const std::string& base) { return account::fetch_me_config(base).error(); };
    auto workspaces = [](const std::string& base) { return account::list_workspaces_blocking(base).error(); };
    // Ends inside the access string, without closing quote or brace, so parsing fails right behind
    // both tokens, where a message that quotes its input would show them.
    const std::string unterminated = std::string(R"({"token":")") + gateway + R"(","access":")" + access_token;
    // Rows about the refresh first answer 401 to the config request, because that is what leads to
    // the refresh endpoint. In the last row the refresh succeeds, and the registered 401 with all
    // tokens in its body answers the repeat too, so the final error comes after fresh_access is in
    // use.
    const Case cases[] = {
        {"config error body", {{"GET /api/v1/me/config", Reply::json(echo_all(), 500)}}, me_config},
        {"config cut off", {{"GET /api/v1/me/config", Reply::json(unterminated)}}, me_config},
        {"config bare token",
         {{"GET /api/v1/me/config", Reply::json(std::string(R"({"token":)") + gateway + "}")}},
         me_config},
        {"config duplicate",
         {{"GET /api/v1/me/config",
           Reply::json(std::string(R"({"token":")") + gateway + R"(","token":")" + gateway + R"("})")}},
         me_config},
        {"config wrong type",
         {{"GET /api/v1/me/config",
           Reply::json(std::string(R"({"token":")") + gateway + R"(","base_url":"b","models":")" + gateway + R"("})")}},
         me_config},
        {"refresh error body",
         {{"GET /api/v1/me/config", Reply::json("{}", 401)},
          {"POST /api/v1/auth/refresh", Reply::json(echo_all(), 500)}},
         me_config},
        {"refresh cut off",
         {{"GET /api/v1/me/config", Reply::json("{}", 401)},
          {"POST /api/v1/auth/refresh", Reply::json(std::string(R"({"access":")") + fresh_access)}},
         me_config},
        {"refresh refused",
         {{"GET /api/v1/me/config", Reply::json("{}", 401)},
          {"POST /api/v1/auth/refresh", Reply::json(echo_all(), 401)}},
         me_config},
        {"fetch_config error body",
         {{"GET /api/v1/me/config", Reply::json(echo_all(), 500)}},
         [](const std::string& base) { return config_error(account::fetch_config(base, access_token, std::nullopt)); }},
        {"workspaces error body", {{"GET /api/v1/me/workspaces", Reply::json(echo_all(), 500)}}, workspaces},
        {"workspaces cut off", {{"GET /api/v1/me/workspaces", Reply::json(unterminated)}}, workspaces},
        {"workspaces retry fails",
         {{"GET /api/v1/me/workspaces", Reply::json(echo_all(), 401)},
          {"POST /api/v1/auth/refresh",
           Reply::json(json::dump(json::Map{{"access", fresh_access}, {"refresh", refresh}}))}},
         workspaces},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LeakWorld w;
        for (const auto& [route, reply] : c.routes) {
            // Splits at the first blank: "GET /api/v1/me/config" gives the method GET and the path
            // from the slash on.
            auto blank = route.find(' ');
            w.admin.on(route.substr(0, blank), route.substr(blank + 1), reply);
        }
        ::testing::internal::CaptureStderr();
        std::string error = c.run(w.admin.origin());
        // Ends the capture, which has to happen before the next row starts a new one, and before
        // the checks so that their own output is not part of the text.
        std::string stderr_text = ::testing::internal::GetCapturedStderr();
        // An empty error would pass every search below without proving anything.
        EXPECT_FALSE(error.empty());
        for (const char* token : planted) {
            EXPECT_EQ(error.find(token), std::string::npos) << error;
            EXPECT_EQ(stderr_text.find(token), std::string::npos) << stderr_text;
            for (const auto& line : w.activity_lines()) EXPECT_EQ(line.find(token), std::string::npos) << line;
        }
    }
}

// A proxy in the environment would carry a request to the remote origin; it must see none that holds a
// credential, while a plain request does reach it.
TEST(TokenLeak, CredentialsAreNeverSentToAPlainHttpRemoteOrigin) {
    LeakWorld w;
    testkit::FakeHttpServer proxy;
    // Takes whatever arrives and records it, so a request that leaves with a credential is seen
    // here whatever its path.
    proxy.on_any([](const testkit::RecordedRequest&) { return Reply::json("{}", 401); });
    // Both spellings are set, since HTTP clients differ in which of them they read.
    for (auto name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) w.home.env().set(name, proxy.origin());
    // Names under .invalid are reserved and never resolve, so the proxy is the only way such a
    // request could reach a server.
    const std::string remote = "http://admin.example.invalid";

    // Covers functions that are handed the token and functions that take it from the stored
    // session. Each must fail with a text, again free of tokens.
    const std::pair<const char*, std::function<std::string()>> attempts[] = {
        {"bearer_get", [&] { return account::bearer_get(remote + "/x", access_token, 15).error().message; }},
        {"authorized_get", [&] { return account::authorized_get(remote + "/x", access_token).error().message; }},
        {"fetch_config", [&] { return config_error(account::fetch_config(remote, access_token, std::nullopt)); }},
        {"fetch_me_config", [&] { return account::fetch_me_config(remote).error(); }},
        {"list_workspaces", [&] { return account::list_workspaces_blocking(remote).error(); }},
        {"refresh", [&] { return account::refresh_access(remote).error(); }},
    };
    for (const auto& [name, attempt] : attempts) {
        std::string error = attempt();
        EXPECT_FALSE(error.empty()) << name;
        EXPECT_EQ(error.find(access_token), std::string::npos) << name << ": " << error;
        EXPECT_EQ(error.find(refresh), std::string::npos) << name << ": " << error;
    }
    EXPECT_THAT(proxy.requests(), IsEmpty());
    // Refusing to send the refresh token must not discard it: the session stays usable with a
    // proper address.
    EXPECT_EQ(w.store->peek("refresh_token"), refresh);

    // The counter-check: if the proxy settings had no effect, the empty list above would mean
    // nothing. This request has no credential and has to arrive.
    http::Request plain{.url = remote + "/ping"};
    (void)http::send(plain);
    EXPECT_EQ(proxy.requests().size(), 1u) << "the proxy is on the path of a request without credentials";
}
