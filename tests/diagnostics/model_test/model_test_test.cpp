/*
 * Runs the test_model command against scripted admin and gateway servers and checks what it
 * reports. The dispatched call answers null; a started thread then fetches the configuration,
 * probes the gateway once per declared effort and emits one model-test-done event to the page.
 * ModelTestWorld holds both servers: serve_config sets the efforts the account declares, pass sets
 * those the gateway accepts, and both have to come before test, which waits for the thread and
 * returns the payload. Outcomes are read from that payload, from the requests the servers recorded
 * and from the activity log.
 */
#include "diagnostics/model_test/model_test.hpp"

#include <gmock/gmock.h>

#include <mutex>
#include <set>

#include "../../account/admin_kit.hpp"
#include "diagnostics/model_test/commands.hpp"
#include "fixtures/models_interaction.hpp"
#include "platform/thread.hpp"

using namespace quarn;
using namespace quarn::testkit;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

// Fixed so that both directions can be checked: probes must carry it as their bearer token, while
// payloads and activity lines must not contain it.
constexpr const char* gateway_token = "gw-tok-4e19c2";
constexpr const char* config_path = "/api/v1/me/config";

// A signed-in account whose admin server hands out a gateway that answers only the efforts it is
// told to, and the model-test command bound to the real dispatcher.
struct ModelTestWorld : AdminWorld {
    // Efforts that pass; "" for a probe without one. The gateway's thread reads them, so they outlive it.
    std::mutex passing_mutex;
    std::set<std::string> passing;
    FakeGateway gateway;
    shell::CommandHandlers handlers;
    std::shared_ptr<FakeHost> page = std::make_shared<FakeHost>();

    // Takes the same lock as the gateway's handler, which reads the set on another thread. The set
    // is replaced, not extended, so pass({}) leaves no effort that passes.
    void pass(std::set<std::string> efforts) {
        std::lock_guard lock(passing_mutex);
        passing = std::move(efforts);
    }

    // The handler decides by the effort in the request. One from the passing set gets a 200 whose
    // id is "resp-" plus the effort, so "medium" gives "resp-medium"; another one gets a 400 that
    // names it, or the 401 below for xhigh.
    ModelTestWorld() {
        sign_in("acc-1", "ref-1");
        history::bind_model_test_commands(handlers);
        gateway.on("POST", "/v1/responses", [this](const RecordedRequest& request) {
            auto body = json::parse(request.body);
            // A body without "reasoning" becomes "", which is why pass({""}) lets a probe without
            // an effort through.
            std::string effort = body->contains("reasoning") ? (*body)["reasoning"]["effort"].get<std::string>() : "";
            std::lock_guard lock(passing_mutex);
            // Tested before the xhigh branch, so xhigh in the passing set gets a normal answer.
            // The case with the dotted id needs this order.
            if (passing.contains(effort))
                return Reply::json(R"({"id":"resp-)" + effort + R"(","metadata":{"provider":"azure"}})");
            if (effort == "xhigh")  // a gateway that echoes the key it refuses
                return Reply::json(R"({"error":{"message":"Incorrect API key provided: )" + std::string(gateway_token) +
                                       R"("}})",
                                   401);
            return Reply::json(R"({"error":{"message":"effort )" + effort + R"( refused"}})", 400);
        });
    }
    // This body runs before the members are destroyed, so threads that still talk to the gateway
    // or the page get up to 20 seconds to end first.
    ~ModelTestWorld() { (void)wait_for_started_threads(std::chrono::seconds(20)); }

    // levels is pasted in as raw JSON. An empty string leaves supported_reasoning_levels out
    // altogether, which is a different case from a map without the model's key. An empty base_url
    // stands for the gateway's own address.
    void serve_config(const std::string& levels, const std::string& base_url = "") {
        std::string base = base_url.empty() ? gateway.url("/v1/") : base_url;
        admin.on("GET", config_path,
                 Reply::json(std::string(R"({"token":")") + gateway_token + R"(","base_url":")" + base +
                             R"(","models":["gpt-5.5","gpt-5.2"])" +
                             (levels.empty() ? "" : R"(,"supported_reasoning_levels":)" + levels) + "}"));
    }
    // Runs the command and gives the one "model-test-done" payload.
    json::Record test(const std::string& model) {
        // Counted before the call, so the check below also holds for a second run in the same
        // world: one run adds exactly one event.
        std::size_t before = page->emitted("model-test-done").size();
        auto answer = shell::dispatch(
            handlers, "test_model", shell::CallBody::from_json({{"adminUrl", admin.origin()}, {"model", model}}), page);
        EXPECT_EQ(answer.json, "null");
        // The null answer carries no result. That arrives as an event from a started thread, so
        // the wait has to come before the events are read.
        EXPECT_TRUE(wait_for_started_threads(std::chrono::seconds(60)));
        auto done = page->emitted("model-test-done");
        EXPECT_EQ(done.size(), before + 1);
        // An empty list has already failed the check above; the empty record avoids calling back()
        // on it.
        return done.empty() ? json::Record() : done.back().json();
    }
    // The effort of every probe the gateway received, in arrival order ("" without one).
    std::vector<std::string> probed_efforts() const {
        std::vector<std::string> out;
        for (const auto& r : gateway.requests_to("/v1/responses")) {
            auto body = json::parse(r.body);
            out.push_back(body->contains("reasoning") ? (*body)["reasoning"]["effort"].get<std::string>() : "");
            // Checked here so that a test which reads the efforts also proves that the probes
            // carried the token from the configuration.
            EXPECT_EQ(r.header("authorization"), std::string("Bearer ") + gateway_token);
        }
        return out;
    }
    // Meant for a world in which the command ran once, since the log must hold a single line. An
    // empty log is reported as a failure and gives an empty record.
    json::Record last_activity() const {
        auto lines = activity_lines();
        EXPECT_EQ(lines.size(), 1u);
        return lines.empty() ? json::Record() : *json::parse_strict_ordered(lines.back());
    }
};

// Keeps payload order and duplicates, so a comparison with the probed efforts checks the sequence
// as well as the content.
std::vector<std::string> efforts_of(const json::Record& payload) {
    std::vector<std::string> out;
    for (const auto& e : payload["efforts"]) out.push_back(e["effort"].get<std::string>());
    return out;
}

}  // namespace

// The first passing probe becomes the result, but the efforts after it are still probed. With low,
// medium and high declared and the last two passing, three probes arrive and the result is
// "resp-medium". If none passes, the result is the first failure.
TEST(ModelTest, ProbesEachDeclaredEffortAndKeepsTheFirstPass) {
    struct Case {
        const char* name;
        std::string model;
        std::string levels;
        std::set<std::string> passing;
        std::vector<std::string> probed;
        bool ok;
        std::optional<std::string> result_id;  // none: the result is the first probe's failure
        std::string result_error;
    };
    // The two blanks in "effort  refused" are intended: the gateway puts the empty effort of that
    // probe between them.
    const Case cases[] = {
        {"only medium passes",
         "gpt-5.5",
         R"({"gpt-5.5":["low","medium","high"]})",
         {"medium", "high"},
         {"low", "medium", "high"},
         true,
         "resp-medium",
         ""},
        {"every effort fails",
         "gpt-5.5",
         R"({"gpt-5.5":["low","high"]})",
         {},
         {"low", "high"},
         false,
         std::nullopt,
         "effort low refused"},
        {"dotted id found under its dashed key",
         "gpt-5.2",
         R"({"gpt-5-2":["xhigh"],"gpt-5.5":["low"]})",
         {"xhigh"},
         {"xhigh"},
         true,
         "resp-xhigh",
         ""},
        {"the list is copied as it is",
         "gpt-5.5",
         R"({"gpt-5.5":["turbo","low","low"]})",
         {"low"},
         {"turbo", "low", "low"},
         true,
         "resp-low",
         ""},
        {"empty list: one probe without effort", "gpt-5.5", R"({"gpt-5.5":[]})", {""}, {""}, true, "resp-", ""},
        {"no key: one probe without effort",
         "gpt-5.5",
         R"({"gpt-4o":["low"]})",
         {},
         {""},
         false,
         std::nullopt,
         "effort  refused"},
        {"no map at all", "gpt-5.5", "", {""}, {""}, true, "resp-", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world per case keeps recorded probes, events and activity lines of one case out of
        // the next.
        ModelTestWorld w;
        w.serve_config(c.levels);
        w.pass(c.passing);
        auto payload = w.test(c.model);
        EXPECT_EQ(w.probed_efforts(), c.probed);
        EXPECT_EQ(payload["model"], c.model);
        EXPECT_EQ(payload["ok"], c.ok);
        // This stays null even when the probes fail; a refusal is reported in the result's
        // upstream_error instead.
        EXPECT_TRUE(payload["error"].is_null());
        const auto& result = payload["result"];
        if (c.result_id) {
            EXPECT_EQ(result["response_id"], *c.result_id);
            EXPECT_EQ(result["http_status"], 200);
            EXPECT_EQ(result["provider"], "azure");
        } else {
            EXPECT_EQ(result["ok"], false);
            EXPECT_EQ(result["http_status"], 400);
            EXPECT_EQ(result["upstream_error"], c.result_error);
        }
        // A single "" means that no effort was declared. The payload then has an empty efforts
        // list, and the probe shows up in result alone.
        bool with_efforts = c.probed != std::vector<std::string>{""};
        EXPECT_EQ(efforts_of(payload), with_efforts ? c.probed : std::vector<std::string>{});
        // Goes through the rows after the first pass too, so a later effort must also report its
        // own outcome.
        for (const auto& e : payload["efforts"])
            EXPECT_EQ(e["result"]["ok"], c.passing.contains(e["effort"].get<std::string>()));
    }
}

// Compares key sequences, so the same keys in another order would fail.
TEST(ModelTest, PayloadKeepsItsDeclaredKeyOrder) {
    ModelTestWorld w;
    w.serve_config(R"({"gpt-5.5":["low"]})");
    w.pass({"low"});
    auto payload = w.test("gpt-5.5");
    std::vector<std::string> keys, effort_keys, result_keys;
    for (const auto& [key, value] : payload.items()) keys.push_back(key);
    for (const auto& [key, value] : payload["efforts"][0].items()) effort_keys.push_back(key);
    for (const auto& [key, value] : payload["result"].items()) result_keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"model", "ok", "result", "efforts", "error"}));
    EXPECT_EQ(effort_keys, (std::vector<std::string>{"effort", "result"}));
    EXPECT_EQ(result_keys, (std::vector<std::string>{"ok", "latency_ms", "http_status", "provider", "upstream_error",
                                                     "response_id"}));
}

// Three ways to end before the first probe: the configuration request gets a 503, the access token
// is gone, or the base URL is the word chatgpt-native. The run still emits its event and writes an
// activity line, with the reason in error and a null result.
TEST(ModelTest, NoProbeRunsWithoutAUsableConfiguration) {
    struct Case {
        const char* name;
        // Called on a world that is already signed in, so a case takes away or replaces just the
        // one thing it is about.
        std::function<void(ModelTestWorld&)> setup;
        std::string error_start;
    };
    const Case cases[] = {
        {"the fetch fails", [](ModelTestWorld& w) { w.admin.on("GET", config_path, Reply::text("down", 503)); },
         "拉取配置失败"},
        {"not signed in", [](ModelTestWorld& w) { (void)w.store->remove("access_token"); }, "未登录"},
        {"chatgpt-native", [](ModelTestWorld& w) { w.serve_config(R"({"gpt-5.5":["low"]})", "chatgpt-native"); },
         "chatgpt-native 登录模式走原生 session，不适用 Responses 探针"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelTestWorld w;
        c.setup(w);
        auto payload = w.test("gpt-5.5");
        EXPECT_THAT(w.gateway.requests(), IsEmpty());
        EXPECT_EQ(payload["ok"], false);
        EXPECT_TRUE(payload["result"].is_null());
        EXPECT_THAT(payload["efforts"], IsEmpty());
        EXPECT_THAT(payload["error"].get<std::string>(), StartsWith(c.error_start));
        auto record = w.last_activity();
        EXPECT_EQ(record["status"], "failed");
        // The log must carry the same text as the page event.
        EXPECT_EQ(record["error"], payload["error"]);
        EXPECT_THAT(record["payload"]["efforts"], IsEmpty());
        EXPECT_EQ(record["payload"]["model"], "gpt-5.5");
    }
}

TEST(ModelTest, ActivityLineCarriesOneRowPerEffort) {
    ModelTestWorld w;
    w.serve_config(R"({"gpt-5.5":["low","medium"]})");
    w.pass({"medium"});
    auto payload = w.test("gpt-5.5");
    auto record = w.last_activity();
    EXPECT_EQ(record["type"], "model.test");
    EXPECT_EQ(record["summary"], "模型测试 · gpt-5.5");
    EXPECT_EQ(record["status"], "ok");
    // One passing effort makes the whole run ok, so the refusal of low appears in its row but not
    // as an error of the record.
    EXPECT_FALSE(record.contains("error"));
    const auto& rows = record["payload"]["efforts"];
    ASSERT_EQ(rows.size(), 2u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& probe = payload["efforts"][i];
        // The latency is measured, so it cannot be a literal. Taking it from the page event also
        // proves that both outputs report the same number.
        std::uint64_t latency = probe["result"]["latency_ms"].get<std::uint64_t>();
        // Row 0 is the refused low, row 1 the passing medium. Comparing text fixes the key order
        // and requires upstream_error to be present as null on a pass.
        std::string expected = i == 0 ? R"({"effort":"low","http_status":400,"latency_ms":)" + std::to_string(latency) +
                                            R"(,"ok":false,"upstream_error":"effort low refused"})"
                                      : R"({"effort":"medium","http_status":200,"latency_ms":)" +
                                            std::to_string(latency) + R"(,"ok":true,"upstream_error":null})";
        EXPECT_EQ(json::dump(rows[i]), expected);
    }
    EXPECT_EQ(record["payload"]["model"], "gpt-5.5");
    for (const auto& line : w.activity_lines()) EXPECT_THAT(line, ::testing::Not(HasSubstr(gateway_token)));
}

// With xhigh outside the passing set, the gateway answers 401 and repeats the bearer token in its
// message.
TEST(ModelTest, AGatewayEchoingTheTokenReachesNeitherThePageNorTheActivityLog) {
    ModelTestWorld w;
    w.serve_config(R"({"gpt-5.5":["xhigh"]})");
    w.pass({});
    auto payload = w.test("gpt-5.5");
    // Shows that the message did arrive, so the check for the absent token cannot succeed just
    // because the text was lost.
    EXPECT_THAT(json::dump(payload), HasSubstr("Incorrect API key provided: <redacted>"));
    EXPECT_THAT(json::dump(payload), ::testing::Not(HasSubstr(gateway_token)));
    for (const auto& line : w.activity_lines()) EXPECT_THAT(line, ::testing::Not(HasSubstr(gateway_token)));
}

// In fixture mode the command reports a pass without asking the admin server or the gateway.
// Latency is 260 for the two names that end in "terra" and 400 for the others; "erra" shows that
// part of the word is not enough. The id is "fixture-" plus the model with dots turned into
// dashes, so "gpt-5.4-terra" gives "fixture-gpt-5-4-terra".
TEST(ModelTest, FixtureModeAnswersASyntheticPassAndLeavesTheCommandReceipt) {
    struct Case {
        std::string model;
        std::uint64_t latency;
        std::string response_id;
    };
    const Case cases[] = {
        {"gpt-5.5", 400, "fixture-gpt-5-5"},
        {"gpt-5.4-terra", 260, "fixture-gpt-5-4-terra"},
        {"terra", 260, "fixture-terra"},
        {"erra", 400, "fixture-erra"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        ModelTestWorld w;
        // Set before the dispatch, so that the call and its thread both find the mode in place.
        w.home.env().set("QUARN_MODELS_INTERACTION_MODE", "mutation");
        auto receipts =
            w.home.home() / "quarn" / "controlled-ui" / std::string(history::models_interaction_receipt_file);
        auto answer =
            shell::dispatch(w.handlers, "test_model",
                            shell::CallBody::from_json({{"adminUrl", w.admin.origin()}, {"model", c.model}}), w.page);
        EXPECT_EQ(answer.json, "null");
        // Written by the call itself, before it returned.
        auto lines = read_lines(receipts);
        ASSERT_EQ(lines.size(), 1u);
        auto receipt = *json::parse(lines[0]);
        EXPECT_EQ(receipt["event"], "probe-command-returned");
        EXPECT_EQ(receipt["model"], c.model);
        EXPECT_EQ(receipt["detail"], "dispatch=returned");
        EXPECT_EQ(receipt["mode"], "mutation");

        // The event comes from the started thread, so unlike the receipt it has to be waited for.
        ASSERT_TRUE(wait_for_started_threads(std::chrono::seconds(20)));
        auto done = w.page->emitted("model-test-done");
        ASSERT_EQ(done.size(), 1u);
        // Compares the raw text, which pins the key order, the null members and the empty efforts
        // list at once.
        EXPECT_EQ(done[0].payload, R"({"model":")" + c.model + R"(","ok":true,"result":{"ok":true,"latency_ms":)" +
                                       std::to_string(c.latency) +
                                       R"(,"http_status":200,"provider":"fixture","upstream_error":null,)"
                                       R"("response_id":")" +
                                       c.response_id + R"("},"efforts":[],"error":null})");
        EXPECT_THAT(w.admin.requests(), IsEmpty());
        EXPECT_THAT(w.gateway.requests(), IsEmpty());
        EXPECT_EQ(w.last_activity()["status"], "ok");
        EXPECT_EQ(read_lines(receipts).size(), 1u) << "the test thread records no receipt of its own";
    }
}

TEST(ModelTest, WithoutFixtureModeTheCallLeavesNoReceipt) {
    ModelTestWorld w;
    // Without an effort map there is one probe without an effort, and pass({""}) lets it succeed.
    w.serve_config("");
    w.pass({""});
    (void)w.test("gpt-5.5");
    // The receipts of fixture mode lie below this folder, so its absence rules out a receipt under
    // another name there as well.
    EXPECT_FALSE(std::filesystem::exists(w.home.home() / "quarn"));
}
