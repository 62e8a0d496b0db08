#include "codex_config/prefs_sync.hpp"

#include <gmock/gmock.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "account/admin_kit.hpp"
#include "codex_config/agents_commands.hpp"
#include "codex_config/agents_md.hpp"
#include "platform/base/json.hpp"
#include "platform/base/unicode.hpp"

using namespace quarn;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::Matcher;
using ::testing::StartsWith;
using testkit::refresh_path;
using testkit::Reply;

namespace {

constexpr const char* prefs = "/api/v1/me/prefs";
const std::string begin_marker(codex_config::agents_begin_marker);
const std::string end_marker(codex_config::agents_end_marker);

std::string block(const std::string& content) {
    return begin_marker + "\n" + content + "\n" + end_marker;
}

std::string marker(const std::string& text, const std::string& stamp) {
    json::Record value = json::Record::object();
    value["agentsMd"] = text;
    value["updatedAt"] = stamp;
    return json::dump(value);
}

std::string cloud(const std::string& text, const std::string& stamp) {
    return json::dump(json::Map{{"prefs", {{"agentsMd", text}, {"theme", "dark"}}}, {"updatedAt", stamp}});
}

struct SyncWorld : testkit::AdminWorld {
    shell::CommandHandlers handlers;
    std::shared_ptr<testkit::FakeHost> page = std::make_shared<testkit::FakeHost>();
    SyncWorld() {
        codex_config::bind_agents_commands(handlers);
        admin.on("POST", refresh_path, Reply::json(R"({"access":"at-2","refresh":"rt-2"})"));
        sign_in("at-1", "rt-1");
    }
    ~SyncWorld() { (void)wait_for_started_threads(std::chrono::seconds(10)); }

    std::filesystem::path agents() const { return home.codex_home() / "AGENTS.md"; }
    std::filesystem::path marker_file() const { return home.codex_home() / ".quarn-prefs-sync.json"; }
    std::optional<std::string> file(const std::filesystem::path& path) const {
        if (!std::filesystem::exists(path)) return std::nullopt;
        return testkit::read_file(path);
    }

    // The envelope of one sync through the command row.
    json::Map sync() {
        std::size_t before = page->emitted().size();
        auto answer = shell::dispatch(
            handlers, "sync_prefs",
            shell::CallBody::from_json({{"adminUrl", admin.origin() + "//"}, {"reqId", "req-7"}}), page);
        EXPECT_EQ(answer.json, "null");
        EXPECT_TRUE(page->wait_for_emits(before + 1));
        auto event = page->emitted().at(before);
        EXPECT_EQ(event.event, "prefs-sync-result");
        return json::parse(event.payload).value_or(json::Map());
    }
};

struct Outcome {
    bool ok;
    Matcher<std::string> text;
    // The file beside AGENTS.md holding the text a sync replaced while both sides had changed.
    std::optional<std::string> backup{};
};

// The text with the admin server's port written as PORT.
std::string without_port(std::string text, int port) {
    std::string digits = ":" + std::to_string(port);
    if (auto at = text.find(digits); at != std::string::npos) text.replace(at, digits.size(), ":PORT");
    return text;
}

// The envelope and the one activity line agree with the outcome.
void expect_reported(SyncWorld& w, json::Map envelope, const Outcome& expected) {
    for (const char* key : {"data", "error"})
        if (envelope.is_object() && envelope[key].is_string())
            envelope[key] = without_port(envelope[key].get<std::string>(), w.admin.port());
    ASSERT_TRUE(envelope.is_object()) << envelope;
    EXPECT_EQ(envelope.size(), 4u) << envelope;
    EXPECT_EQ(envelope.value("req_id", ""), "req-7");
    EXPECT_EQ(envelope.value("ok", !expected.ok), expected.ok) << envelope;
    const auto& text = expected.ok ? envelope["data"] : envelope["error"];
    ASSERT_TRUE(text.is_string()) << envelope;
    EXPECT_THAT(text.get<std::string>(), expected.text);
    EXPECT_TRUE((expected.ok ? envelope["error"] : envelope["data"]).is_null()) << envelope;

    auto lines = w.activity_lines();
    ASSERT_EQ(lines.size(), 1u);
    auto line = json::parse(lines[0]).value_or(json::Map());
    EXPECT_EQ(line.value("type", ""), "config.sync");
    EXPECT_EQ(line.value("status", ""), expected.ok ? "ok" : "failed");
    std::string note = expected.backup ? "；被替换的文本已备份到 " + *expected.backup : "";
    EXPECT_EQ(without_port(line.value("summary", ""), w.admin.port()),
              expected.ok ? text.get<std::string>() + note : "同步远程配置");
    EXPECT_EQ(line["payload"].value("source", ""), "sync_prefs") << lines[0];
    if (expected.ok)
        EXPECT_FALSE(line.contains("error")) << lines[0];
    else
        EXPECT_EQ(without_port(line.value("error", ""), w.admin.port()), text.get<std::string>());
}

}  // namespace

TEST(PrefsSync, DecidesAndReports) {
    const std::string t1 = "2026-01-01T08:00:00Z";
    const std::string t2 = "2026-01-02T08:00:00Z";
    const std::string org = block("org rules") + "\n";
    struct Case {
        const char* name;
        std::optional<std::string> agents;
        std::optional<std::string> marker;
        std::vector<Reply> get;
        std::vector<Reply> put;
        Outcome outcome;
        std::optional<std::string> agents_after;
        std::optional<std::string> marker_after;
        std::optional<std::string> put_body;  // of the last PUT; none: nothing was sent
        std::size_t refreshes = 0;
    };
    const std::vector<Case> cases = {
        {"first sync on an empty device takes the cloud",
         org,
         std::nullopt,
         {Reply::json(cloud(" theirs \n", t2))},
         {},
         {true, Eq("已从云端同步 AGENTS.md（" + t2 + "）")},
         block("org rules") + "\n\ntheirs\n",
         marker("theirs", t2),
         std::nullopt},
        {"first sync without a file takes the cloud",
         std::nullopt,
         std::nullopt,
         {Reply::json(cloud("theirs", t2))},
         {},
         {true, Eq("已从云端同步 AGENTS.md（" + t2 + "）")},
         "theirs\n",
         marker("theirs", t2),
         std::nullopt},
        {"first sync uploads a local text",
         "mine\n" + org,
         std::nullopt,
         {Reply::json(cloud("theirs", t2))},
         {Reply::json(R"({"updatedAt":"s9"})")},
         {true, Eq("已上传本地 AGENTS.md 到云端"), "AGENTS.cloud-backup.md"},
         "mine\n" + org,
         marker("mine", "s9"),
         R"({"prefs":{"agentsMd":"mine","theme":"dark"}})"},
        {"first sync with nothing on either side uploads the empty text",
         std::nullopt,
         std::nullopt,
         {Reply::json(R"({"prefs":"odd","updatedAt":"s1"})")},
         {Reply::json(R"({"updatedAt":"s2"})")},
         {true, Eq("已上传本地 AGENTS.md 到云端")},
         std::nullopt,
         marker("", "s2"),
         R"({"prefs":{"agentsMd":""}})"},
        {"a newer cloud stamp wins",
         "mine\n" + org,
         marker("mine", t1),
         {Reply::json(cloud("theirs", t2))},
         {},
         {true, Eq("已从云端同步 AGENTS.md（" + t2 + "）")},
         org + "\ntheirs\n",
         marker("theirs", t2),
         std::nullopt},
        {"a newer cloud stamp wins over a local edit",
         "edited\n",
         marker("mine", t1),
         {Reply::json(cloud("theirs", t2))},
         {},
         {true, Eq("已从云端同步 AGENTS.md（" + t2 + "）"), "AGENTS.local-backup.md"},
         "theirs\n",
         marker("theirs", t2),
         std::nullopt},
        {"a longer stamp comes after its prefix",
         "mine\n",
         marker("mine", "2026-01-01"),
         {Reply::json(cloud("theirs", "2026-01-01T"))},
         {},
         {true, Eq("已从云端同步 AGENTS.md（2026-01-01T）")},
         "theirs\n",
         marker("theirs", "2026-01-01T"),
         std::nullopt},
        {"a high byte comes after ASCII",
         "mine\n",
         marker("mine", "zz"),
         {Reply::json(cloud("theirs", "\u00e9"))},
         {},
         {true, Eq("已从云端同步 AGENTS.md（\u00e9）")},
         "theirs\n",
         marker("theirs", "\u00e9"),
         std::nullopt},
        {"equal stamps are up to date",
         "mine\n" + org,
         marker("mine", t2),
         {Reply::json(cloud("theirs", t2))},
         {},
         {true, Eq("已是最新，无需同步")},
         "mine\n" + org,
         marker("mine", t2),
         std::nullopt},
        {"a newer stamp with the same text is up to date",
         "mine\n",
         marker("mine", t1),
         {Reply::json(cloud(" mine ", t2))},
         {},
         {true, Eq("已是最新，无需同步")},
         "mine\n",
         marker("mine", t1),
         std::nullopt},
        {"an older cloud stamp uploads a local edit",
         "edited\n" + org,
         marker("mine", t2),
         {Reply::json(cloud("theirs", t1))},
         {Reply::json(R"({"updatedAt":"s3"})")},
         {true, Eq("已上传本地 AGENTS.md 到云端"), "AGENTS.cloud-backup.md"},
         "edited\n" + org,
         marker("edited", "s3"),
         R"({"prefs":{"agentsMd":"edited","theme":"dark"}})"},
        {"no cloud stamp uploads",
         "edited\n",
         marker("mine", t1),
         {Reply::json(R"({"prefs":{"agentsMd":"theirs"}})")},
         {Reply::json(R"({"updatedAt":"s3"})")},
         {true, Eq("已上传本地 AGENTS.md 到云端"), "AGENTS.cloud-backup.md"},
         "edited\n",
         marker("edited", "s3"),
         R"({"prefs":{"agentsMd":"edited"}})"},
        {"a PUT reply without a stamp stores the empty one",
         "edited\n",
         marker("mine", t1),
         {Reply::json(cloud("theirs", t1))},
         {Reply::json(R"({"ok":true})")},
         {true, Eq("已上传本地 AGENTS.md 到云端"), "AGENTS.cloud-backup.md"},
         "edited\n",
         marker("edited", ""),
         R"({"prefs":{"agentsMd":"edited","theme":"dark"}})"},
        {"401 on the GET: refresh, then the new token throughout",
         "edited\n",
         marker("mine", t2),
         {Reply::json("{}", 401), Reply::json(cloud("theirs", t1))},
         {Reply::json(R"({"updatedAt":"s4"})")},
         {true, Eq("已上传本地 AGENTS.md 到云端"), "AGENTS.cloud-backup.md"},
         "edited\n",
         marker("edited", "s4"),
         R"({"prefs":{"agentsMd":"edited","theme":"dark"}})",
         1},
        {"401 then 403 on the GET skips",
         "edited\n",
         marker("mine", t2),
         {Reply::json("{}", 401), Reply::json("{}", 403)},
         {},
         {true, Eq("basic：跳过同步")},
         "edited\n",
         marker("mine", t2),
         std::nullopt,
         1},
        {"401 twice on the GET fails",
         "edited\n",
         std::nullopt,
         {Reply::json("{}", 401)},
         {},
         {false, StartsWith("prefs GET 失败: ")},
         "edited\n",
         std::nullopt,
         std::nullopt,
         1},
        {"403 on the GET skips",
         "edited\n",
         std::nullopt,
         {Reply::json("{}", 403)},
         {},
         {true, Eq("basic：跳过同步")},
         "edited\n",
         std::nullopt,
         std::nullopt},
        {"500 on the GET fails",
         "edited\n",
         marker("mine", t1),
         {Reply::json("{}", 500)},
         {},
         {false, Eq("prefs GET 失败: " + std::string("http://127.0.0.1:PORT/api/v1/me/prefs: status code 500"))},
         "edited\n",
         marker("mine", t1),
         std::nullopt},
        {"a GET body that is no JSON fails",
         "edited\n",
         marker("mine", t1),
         {Reply::text("<html>")},
         {},
         {false, ::testing::Not(HasSubstr("prefs"))},
         "edited\n",
         marker("mine", t1),
         std::nullopt},
        {"403 on the PUT skips",
         "edited\n",
         marker("mine", t1),
         {Reply::json(cloud("theirs", t1))},
         {Reply::json("{}", 403)},
         {true, Eq("basic：跳过同步")},
         "edited\n",
         marker("mine", t1),
         R"({"prefs":{"agentsMd":"edited","theme":"dark"}})"},
        {"401 on the PUT: refresh and send again",
         "edited\n",
         marker("mine", t1),
         {Reply::json(cloud("theirs", t1))},
         {Reply::json("{}", 401), Reply::json(R"({"updatedAt":"s5"})")},
         {true, Eq("已上传本地 AGENTS.md 到云端"), "AGENTS.cloud-backup.md"},
         "edited\n",
         marker("edited", "s5"),
         R"({"prefs":{"agentsMd":"edited","theme":"dark"}})",
         1},
        {"401 then 403 on the PUT fails",
         "edited\n",
         marker("mine", t1),
         {Reply::json(cloud("theirs", t1))},
         {Reply::json("{}", 401), Reply::json("{}", 403)},
         {false, StartsWith("prefs PUT 失败: ")},
         "edited\n",
         marker("mine", t1),
         R"({"prefs":{"agentsMd":"edited","theme":"dark"}})",
         1},
        {"500 on the PUT fails",
         "edited\n",
         marker("mine", t1),
         {Reply::json(cloud("theirs", t1))},
         {Reply::json("{}", 500)},
         {false, HasSubstr("prefs PUT 失败: http://127.0.0.1:")},
         "edited\n",
         marker("mine", t1),
         R"({"prefs":{"agentsMd":"edited","theme":"dark"}})"},
        {"a PUT reply that is no JSON fails",
         "edited\n",
         marker("mine", t1),
         {Reply::json(cloud("theirs", t1))},
         {Reply::text("saved")},
         {false, ::testing::Not(HasSubstr("prefs"))},
         "edited\n",
         marker("mine", t1),
         R"({"prefs":{"agentsMd":"edited","theme":"dark"}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyncWorld w;
        if (c.agents) testkit::write_file(w.agents(), *c.agents);
        if (c.marker) testkit::write_file(w.marker_file(), *c.marker);
        for (const auto& reply : c.get) w.admin.on("GET", prefs, reply);
        for (const auto& reply : c.put) w.admin.on("PUT", prefs, reply);

        expect_reported(w, w.sync(), c.outcome);
        if (c.outcome.backup) {
            // The replaced side's text: the cloud's when a local text was sent, else the local one.
            auto kept = w.file(w.home.codex_home() / *c.outcome.backup);
            EXPECT_EQ(kept, c.outcome.backup->find("cloud") != std::string::npos ? "theirs\n" : "edited\n");
        }
        EXPECT_EQ(w.file(w.agents()), c.agents_after);
        EXPECT_EQ(w.file(w.marker_file()), c.marker_after);
        auto puts = w.admin.requests_to(prefs);
        std::erase_if(puts, [](const auto& r) { return r.method != "PUT"; });
        if (c.put_body) {
            ASSERT_FALSE(puts.empty());
            EXPECT_EQ(puts.back().body, *c.put_body);
            EXPECT_EQ(puts.back().header("content-type"), "application/json");
        } else {
            EXPECT_TRUE(puts.empty());
        }
        EXPECT_EQ(w.admin.requests_to(refresh_path).size(), c.refreshes);
        // Requests before the refresh carry the stored token, every one after it the new one.
        std::string token = "Bearer at-1";
        for (const auto& request : w.admin.requests()) {
            if (request.path == refresh_path)
                token = "Bearer at-2";
            else
                EXPECT_EQ(request.header("authorization"), token) << request.method;
        }
    }
}

TEST(PrefsSync, AnEmptyStampFromAnUploadLetsTheNextCloudTextWin) {
    SyncWorld w;
    testkit::write_file(w.agents(), "edited\n");
    testkit::write_file(w.marker_file(), marker("mine", "2026"));
    w.admin.on("GET", prefs, Reply::json(cloud("theirs", "2026")));
    w.admin.on("GET", prefs, Reply::json(cloud("from another device", "1")));
    w.admin.on("PUT", prefs, Reply::json("{}"));
    EXPECT_EQ(w.sync().value("data", ""), "已上传本地 AGENTS.md 到云端");
    EXPECT_EQ(w.file(w.marker_file()), marker("edited", ""));
    EXPECT_EQ(w.sync().value("data", ""), "已从云端同步 AGENTS.md（1）");
    EXPECT_EQ(w.file(w.agents()), "from another device\n");
}

TEST(PrefsSync, FailsBeforeAnyRequest) {
    struct Case {
        const char* name;
        std::function<void(SyncWorld&)> arrange;
        Matcher<std::string> error;
    };
    const Case cases[] = {
        {"no token", [](SyncWorld& w) { (void)w.store->remove("access_token"); }, Eq("未登录")},
        {"an empty token", [](SyncWorld& w) { (void)w.store->set("access_token", ""); }, Eq("未登录")},
        {"a keychain failure", [](SyncWorld& w) { w.store->fail_on("access_token", "keyring locked"); },
         HasSubstr("keyring locked")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyncWorld w;
        c.arrange(w);
        expect_reported(w, w.sync(), {false, c.error});
        EXPECT_TRUE(w.admin.requests().empty());
    }
}

TEST(PrefsSync, ARefreshFailureIsAnsweredWithItsOwnText) {
    SyncWorld w;
    w.admin.on("GET", prefs, Reply::json("{}", 401));
    w.admin.on("POST", refresh_path, [](const testkit::RecordedRequest&) { return Reply::json("{}", 500); });
    auto envelope = w.sync();
    expect_reported(w, envelope, {false, ::testing::Not(StartsWith("prefs"))});
    EXPECT_EQ(w.admin.requests_to(prefs).size(), 1u);
}

TEST(PrefsSync, AnUnreadableFileIsNeitherUploadedNorReplaced) {
    SyncWorld w;
    std::filesystem::create_directories(w.agents() / "inside");
    testkit::write_file(w.marker_file(), marker("mine", "1"));
    w.admin.on("GET", prefs, Reply::json(cloud("theirs", "0")));
    expect_reported(w, w.sync(), {false, HasSubstr("Is a directory")});
    EXPECT_TRUE(std::filesystem::is_directory(w.agents() / "inside"));
    EXPECT_EQ(w.admin.requests_to(prefs).size(), 1u);
    EXPECT_EQ(w.file(w.marker_file()), marker("mine", "1"));
}

TEST(PrefsSync, SyncsBesideBlockWritesLoseNeitherPart) {
    SyncWorld w;
    // One admin server per syncing thread: the HTTP library's server is not checked for concurrent
    // requests here, the file is.
    testkit::FakeAdminServer second_admin;
    std::atomic<int> served{0};
    for (testkit::FakeAdminServer* admin : {&w.admin, &second_admin}) {
        admin->on("GET", prefs, [&](const testkit::RecordedRequest&) {
            int n = ++served;
            char stamp[16];
            std::snprintf(stamp, sizeof stamp, "%08d", n);
            return Reply::json(cloud("cloud " + std::to_string(n), stamp));
        });
        admin->on("PUT", prefs, Reply::json(R"({"updatedAt":"00000000"})"));
    }
    testkit::write_file(w.agents(), block("block 0") + "\n\nmine\n");
    testkit::write_file(w.marker_file(), marker("mine", "00000000"));

    constexpr int rounds = 25;
    std::atomic<bool> done{false};
    std::atomic<int> failed_syncs{0};
    std::vector<std::string> torn;
    std::thread reader([&] {
        while (!done) {
            auto text = testkit::read_file(w.agents());
            std::string user(unicode::trim(codex_config::strip_agents_block(text)));
            if (!codex_config::agents_block_content(text) || (user != "mine" && !user.starts_with("cloud ")))
                torn.push_back(text);
        }
    });
    auto syncing = [&](std::string origin) {
        for (int i = 0; i < rounds; ++i)
            if (!codex_config::sync_prefs_blocking(origin)) ++failed_syncs;
    };
    std::thread first(syncing, w.admin.origin()), second(syncing, second_admin.origin());
    for (int i = 1; i <= rounds; ++i) {
        std::string content = "block " + std::to_string(i);
        ASSERT_TRUE(codex_config::set_agents_md(content).has_value());
        EXPECT_EQ(codex_config::get_agents_md(), content) << "a sync wrote an older block back";
    }
    first.join();
    second.join();
    done = true;
    reader.join();

    EXPECT_EQ(failed_syncs, 0);
    EXPECT_THAT(torn, ::testing::IsEmpty());
    auto text = testkit::read_file(w.agents());
    EXPECT_EQ(codex_config::agents_block_content(text), "block " + std::to_string(rounds));
    EXPECT_THAT(std::string(unicode::trim(codex_config::strip_agents_block(text))), StartsWith("cloud "));
}
