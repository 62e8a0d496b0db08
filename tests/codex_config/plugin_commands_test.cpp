#include "codex_config/plugin_commands.hpp"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include "account/admin_kit.hpp"
#include "codex_config/disabled_plugins.hpp"
#include "codex_config/shared_plugins.hpp"
#include "shell/app_roots.hpp"
#include "support/stand_ins.hpp"

using namespace quarn;
using namespace quarn::codex_config;
using testkit::refresh_path;
using testkit::Reply;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

constexpr const char* shared_path = "/api/v1/me/shared-plugins";
constexpr const char* marketplace_path = "/api/v1/me/marketplace";
constexpr const char* policy_path = "/api/v1/me/policy";

// The account world with the plugin commands bound, no Codex app bundle and a stand-in `codex` on PATH
// that `which` finds. Replies queued for one route answer in turn, the last one repeating.
struct PluginWorld : testkit::CommandWorld {
    testkit::TempDir apps;
    testkit::StandIns tools;
    PluginWorld() {
        shell::set_app_roots({.applications = apps.path()});
        bind_plugin_commands(handlers);
    }
    ~PluginWorld() { shell::set_app_roots({}); }

    shell::Answer call(std::string_view name, json::Record body = json::Record::object()) {
        return shell::dispatch(handlers, name, shell::CallBody::from_json(std::move(body)), page);
    }
    void codex(const std::string& body) { tools.add("codex", body); }
    std::vector<json::Map> activity() const {
        std::vector<json::Map> records;
        for (const auto& line : activity_lines()) records.push_back(json::parse(line).value());
        return records;
    }
};

std::string text_answer(const shell::Answer& answer) {
    auto value = json::parse(answer.json);
    return value && value->is_string() ? value->get<std::string>() : "<not a text: " + answer.json + ">";
}

}  // namespace

TEST(InstallSharedPlugin, RegistersTheTrimmedSourceAndRecordsTheAttempt) {
    PluginWorld world;
    world.codex("echo 'Added marketplace'");
    auto answer = world.call("install_shared_plugin", {{"source", "  https://git.example/team/plugins.git \n"}});
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(text_answer(answer), "已注册来源「https://git.example/team/plugins.git」；请在 Codex 插件面板启用");
    EXPECT_THAT(world.tools.calls("codex"),
                ElementsAre(ElementsAre("plugin", "marketplace", "add", "https://git.example/team/plugins.git")));
    auto records = world.activity();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["type"], "skill.download");
    EXPECT_EQ(records[0]["summary"], "安装共享插件 · https://git.example/team/plugins.git");
    EXPECT_EQ(records[0]["status"], "ok");
    EXPECT_EQ(records[0]["payload"]["kind"], "shared");
    EXPECT_EQ(records[0]["payload"]["source"], "https://git.example/team/plugins.git");
    EXPECT_FALSE(records[0].contains("error"));
}

TEST(InstallSharedPlugin, AFailedAddIsRecordedWithItsErrorOutput) {
    PluginWorld world;
    struct Case {
        const char* name;
        std::string script, error;
    };
    const Case cases[] = {
        {"empty error output", "exit 1", ""},
        {"error output trimmed", "printf '\\n  marketplace file is not in a supported location \\n' >&2; exit 3",
         "marketplace file is not in a supported location"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world.codex(c.script);
        std::size_t before = world.activity().size();
        auto answer = world.call("install_shared_plugin", {{"source", "/srv/plugins"}});
        ASSERT_FALSE(answer.ok);
        EXPECT_EQ(text_answer(answer), "codex marketplace add 失败: " + c.error);
        auto records = world.activity();
        ASSERT_EQ(records.size(), before + 1);
        EXPECT_EQ(records.back()["status"], "failed");
        EXPECT_EQ(records.back()["summary"], "安装共享插件失败 · /srv/plugins");
        EXPECT_EQ(records.back()["error"], c.error);
    }
}

TEST(InstallSharedPlugin, RefusesBeforeAnythingRuns) {
    PluginWorld world;
    world.codex("exit 0");
    struct Case {
        const char* name;
        std::string source, error;
    };
    const Case cases[] = {
        {"only blanks", " \t\n", "source 为空，无法安装"},
        {"read as an option", " --help", "source 不能以 \"-\" 开头，无法安装"},
        {"a single dash", "-", "source 不能以 \"-\" 开头，无法安装"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = world.call("install_shared_plugin", {{"source", c.source}});
        ASSERT_FALSE(answer.ok);
        EXPECT_EQ(text_answer(answer), c.error);
    }
    EXPECT_THAT(world.tools.calls("codex"), IsEmpty());
    EXPECT_THAT(world.activity_lines(), IsEmpty());

    std::filesystem::remove(world.tools.dir() / "codex");
    auto missing = world.call("install_shared_plugin", {{"source", "/srv/plugins"}});
    EXPECT_EQ(text_answer(missing), "未找到 Codex 可执行文件（请确认已安装 Codex）");
    EXPECT_THAT(world.activity_lines(), IsEmpty());
}

TEST(InstallSharedPlugin, ACommandLineThatCannotStartSaysWhyAndRecordsNothing) {
    PluginWorld world;
    auto script = world.tools.dir() / "codex";
    testkit::write_file(script, "#!/nonexistent/interpreter\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    auto answer = world.call("install_shared_plugin", {{"source", "/srv/plugins"}});
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(text_answer(answer), "调用 codex 失败（确认已安装 Codex）: No such file or directory");
    EXPECT_THAT(world.activity_lines(), IsEmpty());
}

TEST(CodexPlugins, ListsWhatTheCommandLineShowsAndNothingWhenItFails) {
    PluginWorld world;
    world.codex(
        "printf 'Marketplace `quarn-curated`\\n/x/marketplace.json\\n\\nPLUGIN  STATUS  VERSION\\n"
        "zeta@quarn-curated  installed, enabled  1.0.0\\ndocs@quarn-curated  not installed\\n'");
    auto answer = world.call("codex_plugins");
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, R"([{"name":"docs","marketplace":"quarn-curated","enabled":false},)"
                           R"({"name":"zeta","marketplace":"quarn-curated","enabled":true}])");
    EXPECT_THAT(world.tools.calls("codex"), ElementsAre(ElementsAre("plugin", "list")));

    world.codex("echo 'docs@mk installed, enabled'; exit 1");
    EXPECT_EQ(world.call("codex_plugins").json, "[]");
    std::filesystem::remove(world.tools.dir() / "codex");
    EXPECT_EQ(world.call("codex_plugins").json, "[]");
}

TEST(PolicyDisabledPlugins, TheWorkspacePolicysListOrNothing) {
    PluginWorld world;
    world.admin.on("GET", policy_path,
                   Reply::json(R"({"policy":{"marketplace":{"disabledPlugins":["docs@quarn-curated","b"]}}})"));
    world.admin.on("GET", policy_path, Reply::json("{}", 500));
    EXPECT_EQ(world.call("policy_disabled_plugins", {{"adminUrl", world.admin.origin()}}).json, "[]");
    EXPECT_THAT(world.admin.requests(), IsEmpty());

    world.sign_in("at-1", "rt-1");
    EXPECT_EQ(world.call("policy_disabled_plugins", {{"adminUrl", world.admin.origin()}}).json,
              R"(["docs@quarn-curated","b"])");
    auto requests = world.admin.requests_to(policy_path);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("authorization"), "Bearer at-1");

    EXPECT_EQ(world.call("policy_disabled_plugins", {{"adminUrl", world.admin.origin()}}).json, "[]");
}

TEST(SharePlugin, PostsTheFixedBodyAndRetriesOnceAfterARefresh) {
    PluginWorld world;
    world.sign_in("", "rt-1");  // an empty token is sent as it is
    world.admin.on("POST", refresh_path, Reply::json(R"({"access":"at-2","refresh":"rt-2"})"));
    world.admin.on("POST", shared_path, Reply::json("{}", 401));
    world.admin.on("POST", shared_path, Reply::text("", 201));
    auto answer = world.call("share_plugin", {{"adminUrl", world.admin.origin() + "///"},
                                              {"name", " Docs "},
                                              {"source", " https://git.example/p.git"}});
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, "null");
    auto posts = world.admin.requests_to(shared_path);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].header("authorization"), "Bearer");  // the server trims the blank after it
    EXPECT_EQ(posts[1].header("authorization"), "Bearer at-2");
    for (const auto& post : posts) {
        EXPECT_EQ(post.body, R"({"category":null,"name":" Docs ","source":" https://git.example/p.git"})");
        EXPECT_EQ(post.header("content-type"), "application/json");
    }
    EXPECT_EQ(world.admin.requests_to(refresh_path).size(), 1u);
    EXPECT_EQ(shared_plugin_body("n", "s", "tools"), R"({"category":"tools","name":"n","source":"s"})");
}

TEST(SharePlugin, FailuresKeepTheirTexts) {
    struct Case {
        const char* name;
        std::vector<Reply> posts;
        Reply refresh;
        std::string error_prefix;
        std::size_t post_count;
    };
    const std::vector<Case> cases = {
        {"server error", {Reply::json("{}", 500)}, Reply::json("{}", 500), "分享失败: ", 1},
        {"a second 401 after the refresh", {Reply::json("{}", 401)}, Reply::json(R"({"access":"a","refresh":"r"})"),
         "分享失败: ", 2},
        {"the refresh fails", {Reply::json("{}", 401)}, Reply::json("{}", 500), "refresh 失败（请重新登录）: ", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PluginWorld world;
        world.sign_in("at-1", "rt-1");
        world.admin.on("POST", refresh_path, c.refresh);
        for (const auto& reply : c.posts) world.admin.on("POST", shared_path, reply);
        auto answer =
            world.call("share_plugin", {{"adminUrl", world.admin.origin()}, {"name", "n"}, {"source", "s"}});
        ASSERT_FALSE(answer.ok);
        EXPECT_THAT(text_answer(answer), ::testing::StartsWith(c.error_prefix));
        EXPECT_EQ(world.admin.requests_to(shared_path).size(), c.post_count);
    }
}

TEST(ListSharedPlugins, AnswersTheBodyTextAsItIs) {
    struct Case {
        const char* name;
        std::vector<Reply> replies;
        bool ok;
        std::string answer;
        std::size_t gets;
    };
    const std::vector<Case> cases = {
        {"not JSON", {Reply::text("not json")}, true, "not json", 1},
        {"empty body", {Reply::text("")}, true, "", 1},
        {"after one refresh", {Reply::json("{}", 401), Reply::json("[1]")}, true, "[1]", 2},
        {"a second 401", {Reply::json("{}", 401)}, false, "共享列表请求失败: ", 2},
        {"server error", {Reply::json("{}", 503)}, false, "共享列表请求失败: ", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PluginWorld world;
        world.sign_in("at-1", "rt-1");
        world.admin.on("POST", refresh_path, Reply::json(R"({"access":"at-2","refresh":"rt-2"})"));
        for (const auto& reply : c.replies) world.admin.on("GET", shared_path, reply);
        auto answer = world.call("list_shared_plugins", {{"adminUrl", world.admin.origin() + "/"}});
        EXPECT_EQ(answer.ok, c.ok);
        if (c.ok)
            EXPECT_EQ(text_answer(answer), c.answer);
        else
            EXPECT_THAT(text_answer(answer), ::testing::StartsWith(c.answer));
        auto gets = world.admin.requests_to(shared_path);
        EXPECT_EQ(gets.size(), c.gets);
        EXPECT_EQ(gets.at(0).header("authorization"), "Bearer at-1");
    }
}

TEST(SharedPlugins, TheTokenStepComesFirst) {
    PluginWorld world;
    const json::Record share = {{"adminUrl", world.admin.origin()}, {"name", "n"}, {"source", "s"}};
    const json::Record list = {{"adminUrl", world.admin.origin()}};
    EXPECT_EQ(text_answer(world.call("share_plugin", share)), "未登录");
    EXPECT_EQ(text_answer(world.call("list_shared_plugins", list)), "未登录");
    world.store->fail_on("access_token", "keychain says no");
    EXPECT_EQ(text_answer(world.call("share_plugin", share)), "keychain says no");
    EXPECT_EQ(text_answer(world.call("list_shared_plugins", list)), "keychain says no");
    EXPECT_THAT(world.admin.requests(), IsEmpty());
}

TEST(FetchMarketplace, ManifestUnauthorizedOrItsErrorText) {
    PluginWorld world;
    world.admin.on("GET", marketplace_path, Reply::text("{\"name\":\"quarn-curated\"}"));
    world.admin.on("GET", marketplace_path, Reply::json("{}", 401));
    world.admin.on("GET", marketplace_path, Reply::json("{}", 502));
    auto manifest = fetch_marketplace(world.admin.origin() + "//", "at-1");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(*manifest, "{\"name\":\"quarn-curated\"}");
    auto requests = world.admin.requests_to(marketplace_path);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("authorization"), "Bearer at-1");
    EXPECT_EQ(requests[0].header("x-device-id"), "device-0123456789abcdef");

    auto unauthorized = fetch_marketplace(world.admin.origin(), "at-1");
    ASSERT_FALSE(unauthorized);
    EXPECT_TRUE(std::holds_alternative<MarketplaceUnauthorized>(unauthorized.error()));

    auto failed = fetch_marketplace(world.admin.origin(), "at-1");
    ASSERT_FALSE(failed);
    ASSERT_TRUE(std::holds_alternative<std::string>(failed.error()));
    EXPECT_THAT(std::get<std::string>(failed.error()), HasSubstr("marketplace 请求失败: "));
    EXPECT_THAT(std::get<std::string>(failed.error()), HasSubstr("502"));
    EXPECT_EQ(world.admin.requests_to(refresh_path).size(), 0u);
}

TEST(FetchCuratedManifest, AnyFailureMeansNoManifest) {
    PluginWorld world;
    world.admin.on("GET", marketplace_path, Reply::text("manifest"));
    world.admin.on("GET", marketplace_path, Reply::json("{}", 401));
    world.admin.on("GET", marketplace_path, Reply::json("{}", 500));
    EXPECT_EQ(fetch_curated_manifest(world.admin.origin(), "at-1"), "manifest");
    EXPECT_EQ(fetch_curated_manifest(world.admin.origin(), "at-1"), std::nullopt);
    EXPECT_EQ(fetch_curated_manifest(world.admin.origin(), "at-1"), std::nullopt);
    EXPECT_EQ(world.admin.requests_to(refresh_path).size(), 0u);
}
