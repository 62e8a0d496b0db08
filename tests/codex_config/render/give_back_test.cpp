// The auth.json stub, the revert to native and the managed cleanup on a temp Codex home.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include "account/handoff.hpp"
#include "build_settings.hpp"
#include "codex_config/render/auth_stub.hpp"
#include "codex_config/render/commands.hpp"
#include "codex_config/render/managed_cleanup.hpp"
#include "codex_config/render/native_revert.hpp"
#include "codex_control/codex_world.hpp"
#include "support/fake_host.hpp"

using namespace quarn;
using testkit::read_file;
using testkit::write_file;

namespace {

const std::string chatgpt_login = R"({"OPENAI_API_KEY":null,"tokens":{"id_token":"x","access_token":"y"}})";
const std::string key_login = R"({"OPENAI_API_KEY":"sk-mine"})";
const std::string managed_config =
    "# >>> quarn managed (top) >>>\nmodel = \"m\"\n# <<< quarn managed (top) <<<\n\n"
    "approval_policy = \"never\"\n\n# >>> quarn managed (provider) >>>\n"
    "[model_providers.quarn]\nname = \"quarn\"\n# <<< quarn managed (provider) <<<";

mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

}  // namespace

TEST(AuthStub, StubIsSortedPrettyPrivateAndTheSameEveryTime) {
    testkit::CodexWorld world;
    auto path = world.home().codex_home() / "auth.json";
    write_file(path, chatgpt_login);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    ASSERT_TRUE(codex_config::write_auth_stub());
    const std::string stub = "{\n  \"OPENAI_API_KEY\": \"" + std::string(build_settings::managed_key_placeholder) +
                             "\",\n  \"last_refresh\": null,\n  \"tokens\": null\n}";
    EXPECT_EQ(read_file(path), stub);
    EXPECT_EQ(mode_of(path), 0600);
    ASSERT_TRUE(codex_config::write_auth_stub());
    EXPECT_EQ(read_file(path), stub);
    EXPECT_EQ(build_settings::managed_key_placeholder.size(), 28u);
}

TEST(AuthStub, WhatCountsAsTheStub) {
    struct Case {
        std::string text;
        bool stub;
    };
    for (const Case& c : std::vector<Case>{
             {codex_config::auth_stub_text(), true},
             {R"({"OPENAI_API_KEY":"sk-other-build-placeholder","tokens":null})", true},
             {chatgpt_login, false},
             {key_login, false},
             {R"({"OPENAI_API_KEY":42,"tokens":null})", false},
             {R"(["OPENAI_API_KEY"])", false},
             {"{not json", false},
             {"", false},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(codex_config::is_auth_stub(c.text), c.stub);
    }
}

TEST(NativeRevert, StubGoesUsersOwnLoginStaysAndConfigKeepsOnlyTheUsersText) {
    for (const std::string& own : {chatgpt_login, key_login, std::string("{not json")}) {
        SCOPED_TRACE(own);
        testkit::CodexWorld world;
        auto codex = world.home().codex_home();
        write_file(codex / "auth.json", own);
        write_file(codex / "config.toml", managed_config);
        ASSERT_TRUE(codex_config::revert_to_native());
        EXPECT_EQ(read_file(codex / "auth.json"), own);
        EXPECT_EQ(read_file(codex / "config.toml"), "approval_policy = \"never\"\n");
    }

    testkit::CodexWorld world;
    auto codex = world.home().codex_home();
    write_file(codex / "auth.json", R"({"OPENAI_API_KEY":"sk-any","tokens":null})");
    // A file the app never took over is not rewritten at all, leading blank lines included.
    write_file(codex / "config.toml", "\n\n  \n[tui]\nx = 1\n");
    auto intent = account::LOCAL_CONFIG_INTENT_GENERATION.load();
    ASSERT_TRUE(codex_config::revert_to_native());
    EXPECT_FALSE(std::filesystem::exists(codex / "auth.json"));
    EXPECT_EQ(read_file(codex / "config.toml"), "\n\n  \n[tui]\nx = 1\n");
    EXPECT_EQ(account::LOCAL_CONFIG_INTENT_GENERATION.load(), intent);
}

// The voice step already refuses such a file; either way its bytes are never rewritten.
TEST(NativeRevert, ConfigThatIsNoUtf8IsLeftAlone) {
    testkit::CodexWorld world;
    auto path = world.home().codex_home() / "config.toml";
    const std::string bytes = "\n# >>> quarn managed (top) >>>\n# <<< quarn managed (top) <<<\nx = \"\xFF\"\n";
    write_file(path, bytes);
    EXPECT_FALSE(codex_config::revert_to_native());
    EXPECT_EQ(read_file(path), bytes);
}

TEST(NativeRevert, WithoutConfigNothingIsCreated) {
    testkit::CodexWorld world;
    ASSERT_TRUE(codex_config::revert_to_native());
    EXPECT_FALSE(std::filesystem::exists(world.home().codex_home() / "config.toml"));
    EXPECT_FALSE(std::filesystem::exists(world.home().codex_home() / "config.toml.quarn-tmp"));
}

TEST(ManagedCleanup, ListsWhatItRemovedInOrderAndLeavesTheMarker) {
    testkit::CodexWorld world;
    auto codex = world.home().codex_home();
    write_file(codex / "config.toml", managed_config);
    write_file(codex / "auth.json", codex_config::auth_stub_text());
    write_file(codex / "quarn-model-catalog.json", "{}");
    auto intent = account::LOCAL_CONFIG_INTENT_GENERATION.load();

    auto cleaned = codex_config::cleanup_codex_managed();
    ASSERT_TRUE(cleaned) << cleaned.error();
    EXPECT_EQ(*cleaned, "已清理：config.toml managed 块、auth.json stub、model catalog");
    EXPECT_EQ(read_file(codex / "config.toml"), "approval_policy = \"never\"\n");
    EXPECT_FALSE(std::filesystem::exists(codex / "auth.json"));
    EXPECT_FALSE(std::filesystem::exists(codex / "quarn-model-catalog.json"));
    EXPECT_EQ(read_file(world.home().home() / ".quarn/handoff"), "quarn cleanup handoff\n");
    EXPECT_EQ(account::LOCAL_CONFIG_INTENT_GENERATION.load(), intent + 1);

    auto again = codex_config::cleanup_codex_managed();
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, "无 quarn 改动需清理");
}

TEST(ManagedCleanup, NothingOfOursMeansNothingWrittenButTheMarker) {
    struct Case {
        std::string name;
        std::optional<std::string> config;
        std::optional<std::string> auth;
    };
    for (const Case& c : std::vector<Case>{
             {"empty home", std::nullopt, std::nullopt},
             {"stripping changes only white space and line breaks", "\r\n  approval_policy = \"never\"\r\n\r\n",
              std::nullopt},
             {"a real login", "approval_policy = \"never\"\n", chatgpt_login},
             {"a login without tokens", std::nullopt, key_login},
         }) {
        SCOPED_TRACE(c.name);
        testkit::CodexWorld world;
        auto codex = world.home().codex_home();
        if (c.config) write_file(codex / "config.toml", *c.config);
        if (c.auth) write_file(codex / "auth.json", *c.auth);
        auto cleaned = codex_config::cleanup_codex_managed();
        ASSERT_TRUE(cleaned) << cleaned.error();
        EXPECT_EQ(*cleaned, "无 quarn 改动需清理");
        if (c.config) {
            EXPECT_EQ(read_file(codex / "config.toml"), *c.config);
        }
        if (c.auth) {
            EXPECT_EQ(read_file(codex / "auth.json"), *c.auth);
        }
        EXPECT_TRUE(std::filesystem::exists(world.home().home() / ".quarn/handoff"));
    }
}

TEST(ManagedCleanup, WhatCouldNotBeRemovedFailsTheCleanupAfterEveryOtherStep) {
    testkit::CodexWorld world;
    auto codex = world.home().codex_home();
    write_file(codex / "config.toml", managed_config);
    write_file(codex / "auth.json", codex_config::auth_stub_text());
    // A catalog that is a folder with content, and a file where the marker's folder goes: neither
    // step can succeed, whoever runs the suite.
    write_file(codex / "quarn-model-catalog.json" / "x", "");
    write_file(world.home().home() / ".quarn", "");
    auto intent = account::LOCAL_CONFIG_INTENT_GENERATION.load();

    auto cleaned = codex_config::cleanup_codex_managed();
    ASSERT_FALSE(cleaned);
    EXPECT_THAT(cleaned.error(), testing::StartsWith("已清理：config.toml managed 块、auth.json stub；model catalog 删除失败: "));
    EXPECT_THAT(cleaned.error(), testing::HasSubstr("；handoff 标记写入失败: "));
    EXPECT_EQ(read_file(codex / "config.toml"), "approval_policy = \"never\"\n");
    EXPECT_FALSE(std::filesystem::exists(codex / "auth.json"));
    EXPECT_EQ(account::LOCAL_CONFIG_INTENT_GENERATION.load(), intent + 1);
}

TEST(ManagedCleanup, AHomeThatIsNotAbsoluteIsRefusedBeforeAnyChange) {
    for (const char* home : {"", "rel/home"}) {
        SCOPED_TRACE(std::string("HOME=") + home);
        testkit::CodexWorld world;
        world.home().env().set("HOME", home);
        world.home().env().unset("CODEX_HOME");
        auto cleaned = codex_config::cleanup_codex_managed();
        ASSERT_FALSE(cleaned);
        EXPECT_EQ(cleaned.error(), codex_config::relative_home_error);
    }
}

TEST(ManagedCleanup, RunningCodexIsRefusedBeforeAnyChange) {
    testkit::CodexWorld world;
    world.set_running();
    auto codex = world.home().codex_home();
    write_file(codex / "config.toml", managed_config);
    write_file(codex / "auth.json", codex_config::auth_stub_text());
    auto cleaned = codex_config::cleanup_codex_managed();
    ASSERT_FALSE(cleaned);
    EXPECT_EQ(cleaned.error(), "CODEX_RUNNING");
    EXPECT_EQ(read_file(codex / "config.toml"), managed_config);
    EXPECT_EQ(read_file(codex / "auth.json"), codex_config::auth_stub_text());
    EXPECT_FALSE(std::filesystem::exists(world.home().home() / ".quarn/handoff"));
}

TEST(ManagedCleanup, CommandAnswersWithTheTextOrRejectsWithTheCode) {
    testkit::CodexWorld world;
    auto handlers = shell::builtin_handlers();
    codex_config::bind_commands(handlers);
    auto host = std::make_shared<testkit::FakeHost>();
    auto answer = shell::dispatch(handlers, "cleanup_codex_managed", shell::CallBody::from_json({}), host);
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, "\"无 quarn 改动需清理\"");

    world.set_running();
    auto refused = shell::dispatch(handlers, "cleanup_codex_managed", shell::CallBody::from_json({}), host);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.json, "\"CODEX_RUNNING\"");
}
