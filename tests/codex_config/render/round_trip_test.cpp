// The take-over and the give-back as a round trip: whatever config.toml and auth.json the user had come
// back byte for byte, by the revert and by the cleanup, and what Codex or the user changed meanwhile stays.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "codex_config/config_text.hpp"
#include "codex_config/mcp_servers.hpp"
#include "codex_config/model_catalog.hpp"
#include "codex_config/render/auth_stub.hpp"
#include "codex_config/render/config_render.hpp"
#include "codex_config/render/config_write.hpp"
#include "codex_config/render/give_back_record.hpp"
#include "codex_config/render/managed_cleanup.hpp"
#include "codex_config/render/native_revert.hpp"
#include "codex_control/codex_world.hpp"
#include "config_corpus.hpp"
#include "in_memory_keychain.hpp"
#include "platform/toml_read.hpp"
#include "support/codex_cli.hpp"

using namespace quarn;
using testkit::read_file;
using testkit::write_file;
using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

namespace {

account::MeConfig gateway() {
    account::MeConfig config;
    config.token = "gw-token-9";
    config.base_url = "https://gw.example/v1";
    config.models = {"gpt-5.5", "gpt-6-sol"};
    return config;
}

account::PolicyEnforce strict_policy() {
    account::PolicyEnforce policy;
    policy.reasoning_effort = "high";
    policy.mcp_deny = {"asana"};
    return policy;
}

Result<void> take_over(const account::PolicyEnforce& policy = strict_policy()) {
    auto config = gateway();
    auto catalog = TRY(codex_config::write_catalog(config.models, config.supported_reasoning_levels));
    TRY(codex_config::write_codex_config(config, "gpt-6-sol", catalog.path, std::nullopt, policy, std::nullopt));
    TRY(codex_config::write_auth_stub());
    codex_config::enforce_mcp_deny(policy.mcp_deny);  // as the apply step ends
    return {};
}

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

void put(const fs::path& path, const std::optional<std::string>& text) {
    if (text) {
        write_file(path, *text);
        fs::permissions(path, fs::perms(0644));
    }
}

void expect_as_before(const fs::path& path, const std::optional<std::string>& text) {
    if (!text) {
        EXPECT_FALSE(fs::exists(path));
        return;
    }
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(read_file(path), *text);
    EXPECT_EQ(mode_of(path), 0644);
}

std::string without_blank_lines(std::string_view text) {
    std::string out;
    for (auto line : codex_config::split_lines(text))
        if (!codex_config::trimmed(line).empty()) out += std::string(line) + "\n";
    return out;
}

// Takes `original` over, then changes the line the desktop pass wrote, as a user in Codex's settings
// would; `text` is the file after that change.
void take_over_and_change_the_detail_mode(const fs::path& codex, const std::string& original, std::string& text) {
    write_file(codex / "config.toml", original);
    ASSERT_TRUE(take_over());
    text = read_file(codex / "config.toml");
    auto at = text.find("STEPS_COMMANDS");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 14, "STEPS_NONE");
    write_file(codex / "config.toml", text);
}

enum class Way { revert, cleanup };

Result<void> give_back(Way way) {
    if (way == Way::revert) return codex_config::revert_to_native();
    TRY(codex_config::cleanup_codex_managed());
    return {};
}

}  // namespace

TEST(RoundTrip, EveryCorpusFileComesBackByteForByte) {
    for (Way way : {Way::revert, Way::cleanup}) {
        for (const auto& file : testkit::config_corpus()) {
            SCOPED_TRACE(std::string(file.name) + (way == Way::revert ? " by revert" : " by cleanup"));
            testkit::CodexWorld world;
            fs::path config = world.home().codex_home() / "config.toml";
            put(config, file.text);

            ASSERT_TRUE(take_over());
            std::string rendered = read_file(config);
            EXPECT_TRUE(codex_config::parse_toml(rendered));
            EXPECT_FALSE(codex_config::without_mcp_server(rendered, "asana"));
            EXPECT_EQ(mode_of(config), 0600);
            ASSERT_TRUE(take_over());
            EXPECT_EQ(read_file(config), rendered);

            ASSERT_TRUE(give_back(way));
            expect_as_before(config, file.text);
            EXPECT_FALSE(fs::exists(world.home().codex_home() / codex_config::give_back_record_name));

            // A second take-over starts from the restored file.
            if (way == Way::revert) {
                ASSERT_TRUE(take_over());
                EXPECT_EQ(read_file(config), rendered);
                ASSERT_TRUE(give_back(way));
                expect_as_before(config, file.text);
            }
        }
    }
}

// Every pass at once (web search, a policy effort, the deny list, the tables the app writes) against
// the give-back alone, without the file system.
TEST(RoundTrip, GiveBackUndoesEveryPassOfTheRender) {
    for (const auto& file : testkit::config_corpus()) {
        SCOPED_TRACE(file.name);
        const std::string old_text = file.text.value_or("");
        codex_config::RenderInputs inputs{
            .old_text = old_text,
            .default_model = "gpt-6-sol",
            .catalog_path = "/c/catalog.json",
            .local_marketplace = codex_config::CuratedPlugins{"m", "/h/.codex/.tmp/plugins", {"a"}},
            .web_search = true,
            .curated_source = "/app/curated",
            .automation_tool = "/app/quarn-automation",
            .trusted_projects = {"/tmp/corpus-project", "/h/Documents"},
        };
        std::string rendered = codex_config::render_codex_config(inputs, gateway(), strict_policy());
        std::string parse_error;
        EXPECT_TRUE(codex_config::parse_toml(rendered, &parse_error)) << parse_error << "\n" << rendered;
        inputs.old_text = rendered;
        EXPECT_EQ(codex_config::render_codex_config(inputs, gateway(), strict_policy()), rendered);

        codex_config::GiveBackRecord record{.config_taken = true,
                                            .original = file.text,
                                            .managed_user_text = codex_config::user_config_part(rendered)};
        auto back = codex_config::given_back_config(record, rendered);
        EXPECT_FALSE(back.conflict);
        EXPECT_EQ(back.text, file.text);
    }
}

TEST(RoundTrip, TheUsersOwnAuthJsonComesBackUnreadAndPrivateMeanwhile) {
    const std::string logins[] = {
        R"({"OPENAI_API_KEY":null,"tokens":{"id_token":"i","access_token":"a","refresh_token":"r"},)"
        R"("last_refresh":"2026-01-02T03:04:05Z"})",
        "{\n  \"OPENAI_API_KEY\": \"sk-user-own-key\"\n}\n",
    };
    for (Way way : {Way::revert, Way::cleanup}) {
        for (const std::string& login : logins) {
            testkit::CodexWorld world;
            fs::path codex = world.home().codex_home();
            write_file(codex / "auth.json", login);
            fs::permissions(codex / "auth.json", fs::perms(0644));
            ASSERT_TRUE(take_over());
            EXPECT_EQ(read_file(codex / "auth.json"), codex_config::auth_stub_text());
            EXPECT_EQ(read_file(codex / codex_config::auth_aside_name), login);
            EXPECT_EQ(mode_of(codex / codex_config::auth_aside_name), 0600);
            ASSERT_TRUE(take_over());
            EXPECT_EQ(read_file(codex / codex_config::auth_aside_name), login);

            ASSERT_TRUE(give_back(way));
            EXPECT_EQ(read_file(codex / "auth.json"), login);
            EXPECT_EQ(mode_of(codex / "auth.json"), 0644);
            EXPECT_FALSE(fs::exists(codex / codex_config::auth_aside_name));
            // No copy of the login anywhere else in the Codex home.
            for (const auto& entry : fs::recursive_directory_iterator(codex)) {
                if (!entry.is_regular_file() || entry.path().filename() == "auth.json") continue;
                EXPECT_THAT(read_file(entry.path()), Not(HasSubstr(login))) << entry.path();
            }
        }
    }
}

TEST(RoundTrip, ALinkedConfigStaysALinkAndItsTargetGetsBothTexts) {
    testkit::CodexWorld world;
    fs::path dotfiles = world.home().root() / "dotfiles";
    fs::path target = dotfiles / "codex.toml";
    const std::string original = "approval_policy = \"never\"\n[tui]\nnotifications = true\n";
    write_file(target, original);
    fs::path config = world.home().codex_home() / "config.toml";
    fs::create_symlink(target, config);
    ASSERT_EQ(fs::canonical(config), fs::canonical(target));

    ASSERT_TRUE(take_over());
    EXPECT_TRUE(fs::is_symlink(config));
    EXPECT_THAT(read_file(target), HasSubstr("experimental_bearer_token = \"gw-token-9\""));
    EXPECT_EQ(mode_of(target), 0600);
    for (const auto& entry : fs::directory_iterator(dotfiles)) EXPECT_EQ(entry.path(), target);

    ASSERT_TRUE(codex_config::revert_to_native());
    EXPECT_TRUE(fs::is_symlink(config));
    EXPECT_EQ(read_file(target), original);
}

// What the user or Codex changed while the app managed the file stays; what the app removed comes back.
TEST(RoundTrip, ServersCodexAddedMeanwhileStayAndTheRemovedLinesComeBack) {
    ASSERT_TRUE(fs::exists(testkit::codex_binary())) << "run scripts/setup: " << testkit::codex_binary();
    for (Way way : {Way::revert, Way::cleanup}) {
        for (const auto& file : testkit::config_corpus()) {
            SCOPED_TRACE(std::string(file.name) + (way == Way::revert ? " by revert" : " by cleanup"));
            testkit::CodexWorld world;
            fs::path config = world.home().codex_home() / "config.toml";
            put(config, file.text);
            ASSERT_TRUE(take_over());
            auto added = testkit::run_codex(world.home(), {"mcp", "add", "docs", "--", "docs-mcp", "--stdio"},
                                            world.home().root());
            ASSERT_TRUE(added) << added.error();
            ASSERT_TRUE(added->success()) << added->err;
            std::string after_add = read_file(config);
            ASSERT_THAT(after_add, HasSubstr("[mcp_servers.docs]"));

            ASSERT_TRUE(give_back(way));
            std::string back = read_file(config);
            // Everything the app removed is back; the server Codex added is still there and loads.
            auto servers = codex_config::parse_mcp_sections(back);
            EXPECT_TRUE(std::ranges::any_of(servers, [](const auto& s) { return s.name == "docs"; })) << back;
            EXPECT_THAT(back, Not(HasSubstr("quarn")));
            auto docs = codex_config::without_mcp_server(back, "docs");
            ASSERT_TRUE(docs) << back;
            if (file.text) {
                // What is left without the new server is the user's file. Codex lays the whole file out
                // anew when it adds a server, so blank lines between tables are its own.
                EXPECT_EQ(without_blank_lines(*docs), without_blank_lines(*file.text))
                    << "after add:\n" << after_add << "\nback:\n" << back;
            }
            if (!file.codex_loads_it) continue;
            auto listed = testkit::run_codex(world.home(), {"mcp", "list"}, world.home().root());
            ASSERT_TRUE(listed) << listed.error();
            EXPECT_TRUE(listed->success()) << listed->err << "\n" << back;
        }
    }
}

TEST(RoundTrip, ARefusedTakeOverLeavesTheFileToALaterRevert) {
    testkit::InMemoryKeychain keychain;
    const std::string broken = "model = \"gpt-6-astra\"  # note\n[tui\nx = 1\n";
    testkit::CodexWorld world;
    fs::path config = world.home().codex_home() / "config.toml";
    write_file(config, broken);
    EXPECT_FALSE(codex_config::write_codex_config(gateway(), "gpt-6-sol", "/c.json", std::nullopt, {}, std::nullopt));
    ASSERT_TRUE(codex_config::revert_to_native());
    EXPECT_EQ(read_file(config), broken);
    EXPECT_FALSE(fs::exists(world.home().codex_home() / codex_config::give_back_record_name));
}

// The user changed a line the app had changed too: their text stays, the original waits beside it.
TEST(RoundTrip, AnOverlappingEditKeepsTheCurrentTextAndTheOriginalBeside) {
    const std::string original = "[desktop]\nconversationDetailMode = \"STEPS_PROSE\"\n";
    testkit::CodexWorld world;
    fs::path codex = world.home().codex_home();
    std::string text;
    ASSERT_NO_FATAL_FAILURE(take_over_and_change_the_detail_mode(codex, original, text));

    ASSERT_TRUE(codex_config::revert_to_native());
    std::string back = read_file(codex / "config.toml");
    EXPECT_THAT(back, HasSubstr("conversationDetailMode = \"STEPS_NONE\""));
    EXPECT_THAT(back, Not(HasSubstr("gw-token-9")));
    EXPECT_EQ(read_file(codex / codex_config::config_aside_name), original);
    EXPECT_EQ(mode_of(codex / codex_config::config_aside_name), 0600);
    EXPECT_THAT(read_file(codex / "quarn-activity.jsonl"), HasSubstr(codex_config::config_aside_name));
}

// The only copy of the original is the record: a failure to keep it beside fails the give-back and the
// record stays for the next one.
TEST(RoundTrip, AnOriginalThatCannotBeKeptBesideKeepsTheRecord) {
    const std::string original = "[desktop]\nconversationDetailMode = \"STEPS_PROSE\"\n";
    testkit::CodexWorld world;
    fs::path codex = world.home().codex_home();
    std::string text;
    ASSERT_NO_FATAL_FAILURE(take_over_and_change_the_detail_mode(codex, original, text));
    fs::create_directory(codex / codex_config::config_aside_name);  // nothing can be renamed over it

    EXPECT_FALSE(codex_config::revert_to_native());
    EXPECT_EQ(read_file(codex / "config.toml"), text);
    auto record = codex_config::read_give_back_record(codex);
    ASSERT_TRUE(record && *record) << "the record went although the original was not kept";
    EXPECT_EQ((*record)->original, original);
}

// A record that cannot be read may hold the only copy of the user's files: no take-over writes over it.
TEST(RoundTrip, ARecordThatCannotBeReadIsNeverWrittenOver) {
    const std::string original = "model = \"o3\"\n";
    const std::string broken_record = "{\"config_taken\": true, \"original\": ";
    testkit::InMemoryKeychain keychain;
    testkit::CodexWorld world;
    fs::path codex = world.home().codex_home();
    write_file(codex / "config.toml", original);
    write_file(codex / codex_config::give_back_record_name, broken_record);
    write_file(codex / "auth.json", "{\"OPENAI_API_KEY\": \"sk-user-own-key\"}\n");

    EXPECT_FALSE(take_over());
    EXPECT_FALSE(codex_config::write_auth_stub());
    EXPECT_EQ(read_file(codex / codex_config::give_back_record_name), broken_record);
    EXPECT_EQ(read_file(codex / "config.toml"), original);
    EXPECT_EQ(read_file(codex / "auth.json"), "{\"OPENAI_API_KEY\": \"sk-user-own-key\"}\n");
}

// A render that leaves the user's part as it was finds the record already saying so and leaves it; one
// whose file is not as the app writes it (another mode), or whose user part changed, is written again.
TEST(RoundTrip, ARecordThatAlreadySaysTheSameIsLeftAsItStands) {
    testkit::CodexWorld world;
    fs::path codex = world.home().codex_home();
    fs::path record_file = codex / codex_config::give_back_record_name;
    write_file(codex / "config.toml", "model = \"o3\"\n");
    ASSERT_TRUE(take_over());
    ASSERT_TRUE(take_over());
    auto inode = [](const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0);
        return info.st_ino;
    };
    const std::string record = read_file(record_file);
    const auto first_inode = inode(record_file);

    ASSERT_TRUE(take_over());
    EXPECT_EQ(inode(record_file), first_inode);
    EXPECT_EQ(read_file(record_file), record);

    fs::permissions(record_file, fs::perms(0644));
    ASSERT_TRUE(take_over());
    EXPECT_EQ(mode_of(record_file), 0600);
    EXPECT_EQ(read_file(record_file), record);

    write_file(codex / "config.toml", read_file(codex / "config.toml") + "\n[tui]\nanimations = false\n");
    ASSERT_TRUE(take_over());
    auto stored = codex_config::read_give_back_record(codex);
    ASSERT_TRUE(stored && *stored);
    EXPECT_NE((*stored)->managed_user_text.find("animations = false"), std::string::npos);
}

// Codex was signed in while the app had auth.json (there was none before): the next stub moves that
// login aside instead of destroying it, and the give-back returns it.
TEST(RoundTrip, ALoginMadeWhileManagedComesBackAfterTheNextApply) {
    const std::string login = "{\"OPENAI_API_KEY\": \"sk-made-meanwhile\"}\n";
    for (Way way : {Way::revert, Way::cleanup}) {
        testkit::CodexWorld world;
        fs::path codex = world.home().codex_home();
        ASSERT_TRUE(take_over());
        ASSERT_EQ(read_file(codex / "auth.json"), codex_config::auth_stub_text());
        write_file(codex / "auth.json", login);
        ASSERT_TRUE(take_over());
        EXPECT_EQ(read_file(codex / "auth.json"), codex_config::auth_stub_text());
        EXPECT_EQ(read_file(codex / codex_config::auth_aside_name), login);

        ASSERT_TRUE(give_back(way));
        EXPECT_EQ(read_file(codex / "auth.json"), login);
        EXPECT_FALSE(fs::exists(codex / codex_config::auth_aside_name));
    }
}
