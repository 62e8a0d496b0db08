// write_codex_config on real files: modes, refusals that leave the old file as it was, a writer killed
// at random moments, and the voice block a running sidecar gets back after each rewrite.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "account/admin_kit.hpp"
#include "account/keychain.hpp"
#include "account/workspace_selection.hpp"
#include "codex_config/render/auth_stub.hpp"
#include "codex_config/render/config_file.hpp"
#include "codex_config/render/config_write.hpp"
#include "codex_config/render/native_revert.hpp"
#include "codex_control/codex_world.hpp"
#include "support/memory_secret_store.hpp"
#include "voice/process_slot.hpp"
#include "voice/sidecar_world.hpp"
#include "voice/start_admission.hpp"

using namespace quarn;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testkit::read_file;
using testkit::write_file;

namespace {

account::MeConfig gateway(std::string token = "gw-token") {
    account::MeConfig config;
    config.token = std::move(token);
    config.base_url = "https://gw.example/v1";
    config.models = {"gpt-5.5"};
    return config;
}

Result<std::filesystem::path> write(const account::MeConfig& config = gateway(),
                                    const std::optional<account::WorkspaceSelection>& selection = std::nullopt) {
    return codex_config::write_codex_config(config, "gpt-5.5", "/c.json", std::nullopt, account::PolicyEnforce{},
                                            selection);
}

mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

}  // namespace

TEST(ConfigWrite, FileIsPrivateAfterEveryRenderAndTheFolderIsCreated) {
    testkit::CodexWorld world;
    auto& home = world.home();
    std::filesystem::remove_all(home.codex_home());
    auto written = write();
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, home.codex_home() / "config.toml");
    EXPECT_EQ(mode_of(*written), 0600);
    EXPECT_THAT(read_file(*written), HasSubstr("[desktop]\nconversationDetailMode = \"STEPS_COMMANDS\"\n"));

    write_file(*written, "approval_policy = \"never\"\n");
    ASSERT_EQ(::chmod(written->c_str(), 0644), 0);
    ASSERT_TRUE(write());
    EXPECT_EQ(mode_of(*written), 0600);
    EXPECT_FALSE(std::filesystem::exists(home.codex_home() / "config.toml.quarn-tmp"));
}

TEST(ConfigWrite, RefusalsLeaveTheOldFileAlone) {
    struct Case {
        std::string name;
        std::string old_text;
        std::string error_start;
    };
    const std::vector<Case> cases = {
        {"not TOML", "[desktop\nx = 1\n", "生成的 config.toml 自校验失败，已拒绝写入（保留原文件）: "},
        {"user table clashes with ours", "[model_providers.quarn.extra]\nx = 1\n[model_providers]\nquarn = 1\n",
         "生成的 config.toml 自校验失败，已拒绝写入（保留原文件）: "},
        {"not UTF-8", "approval_policy = \"n\xFFver\"\n", "config.toml 不是有效的 UTF-8 文本"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::CodexWorld world;
        // A refused self-check reports itself once signed in: the Keychain read must stay in this test.
        account::set_secret_store(std::make_shared<testkit::MemorySecretStore>());
        auto path = world.home().codex_home() / "config.toml";
        write_file(path, c.old_text);
        auto written = write();
        ASSERT_TRUE(wait_for_started_threads(std::chrono::seconds(20)));
        account::set_secret_store(nullptr);
        ASSERT_FALSE(written);
        EXPECT_THAT(written.error(), StartsWith(c.error_start));
        EXPECT_EQ(read_file(path), c.old_text);
        EXPECT_FALSE(std::filesystem::exists(path.string() + ".quarn-tmp"));
    }
}

TEST(ConfigWrite, ARefusedSelfCheckIsReportedToTheAdminServer) {
    testkit::AdminWorld w;
    w.sign_in("acc-5e0c1d", "ref-77a2b9");
    w.home.env().set("QUARN_ADMIN_URL", w.admin.origin());
    w.admin.on("POST", "/api/v1/me/error", testkit::Reply::json("{}"));
    write_file(w.home.codex_home() / "config.toml", "[desktop\nx = 1\n");
    auto written = write();
    ASSERT_FALSE(written);
    ASSERT_TRUE(wait_for_started_threads(std::chrono::seconds(20)));
    auto sent = w.admin.requests_to("/api/v1/me/error");
    ASSERT_EQ(sent.size(), 1u);
    auto body = json::parse_strict_ordered(sent[0].body);
    ASSERT_TRUE(body) << sent[0].body;
    EXPECT_EQ((*body)["kind"], "config_selfvalidate");
    EXPECT_TRUE((*body)["stack"].is_null());
    EXPECT_EQ((*body)["message"], written.error());
}

TEST(ConfigWrite, UnreadableFileIsRefused) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    testkit::CodexWorld world;
    auto path = world.home().codex_home() / "config.toml";
    write_file(path, "approval_policy = \"never\"\n");
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    auto written = write();
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Permission denied");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(read_file(path), "approval_policy = \"never\"\n");
}

TEST(ConfigWrite, StaleSelectionWritesNothing) {
    testkit::CodexWorld world;
    auto path = world.home().codex_home() / "config.toml";
    write_file(path, "approval_policy = \"never\"\n");
    account::WorkspaceSelection current = **account::hold_workspace_selection();
    account::WorkspaceSelection stale = current;
    stale.generation += 1;
    auto written = write(gateway(), stale);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), account::workspace_selection_stale);
    EXPECT_EQ(read_file(path), "approval_policy = \"never\"\n");

    ASSERT_TRUE(write(gateway(), current));
    EXPECT_THAT(read_file(path), HasSubstr("quarn managed (top)"));
}

TEST(ConfigWrite, FailedReplacementLeavesTheTargetAndNamesItsStep) {
    testkit::TempDir dir;
    // A folder in the way of the rename: the old content stays and the temporary file goes.
    auto blocked = dir.path() / "blocked.toml";
    write_file(blocked / "inside", "old");
    auto renamed = codex_config::replace_via_sibling(blocked, "new");
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error(), "替换 blocked.toml 失败: Is a directory");
    EXPECT_EQ(read_file(blocked / "inside"), "old");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename(), "blocked.toml");

    // A folder that cannot take the temporary file: the system's text alone.
    auto locked = dir.path() / "locked";
    write_file(locked / "config.toml", "old");
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    auto opened = codex_config::replace_via_sibling(locked / "config.toml", "new");
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    if (::geteuid() != 0) {
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error(), "Permission denied");
        EXPECT_EQ(read_file(locked / "config.toml"), "old");
    }
}

// Links planted at the names temporary files once had lead nowhere: their targets keep their bytes.
TEST(ConfigWrite, LinksPlantedAtTemporaryNamesAreNeverFollowed) {
    testkit::CodexWorld world;
    auto codex = world.home().codex_home();
    auto victim = world.home().root() / "victim";
    write_file(victim, "precious");
    for (const char* name : {"config.toml.quarn-tmp", "auth.json.quarn-tmp", "config.quarn-tmp"})
        std::filesystem::create_symlink(victim, codex / name);
    write_file(codex / "config.toml", "approval_policy = \"never\"\n");
    ASSERT_TRUE(write());
    ASSERT_TRUE(codex_config::write_auth_stub());
    EXPECT_EQ(read_file(victim), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(codex / "config.toml"));
    EXPECT_EQ(std::filesystem::status(codex / "config.toml").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_THAT(read_file(codex / "config.toml"), HasSubstr("experimental_bearer_token"));
}

// A writer killed anywhere leaves the old file or the new one, never a mix or a part.
TEST(ConfigWrite, KilledWriterLeavesTheOldOrTheNewFile) {
    testkit::TempDir dir;
    auto path = dir.path() / "config.toml";
    const std::string a(1 << 20, 'a');
    const std::string b(1 << 20, 'b');
    write_file(path, a);
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i)
                if (!codex_config::replace_via_sibling(path, i % 2 ? a : b)) ::_exit(1);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round;
        std::string now = read_file(path);
        ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
    }
}

TEST(ConfigWrite, RunningSidecarGetsItsBlockBackAtTheTopAndRevertRemovesIt) {
    testkit::SidecarWorld world;
    write_file(world.config, "approval_policy = \"never\"\n");
    auto started = voice::start_with_epoch(world.config, "https://gw.example/v1", "gw-token",
                                           "sk-quarn-local-placeholder-0", voice::START_EPOCH.load());
    ASSERT_TRUE(started) << started.error();

    ASSERT_TRUE(write());
    std::string text = read_file(world.config);
    EXPECT_THAT(text, StartsWith("# >>> quarn managed (voice sidecar) >>>\n"));
    EXPECT_THAT(text, HasSubstr("# <<< quarn managed (voice sidecar) <<<\n# >>> quarn managed (top) >>>\n"));
    EXPECT_THAT(text, HasSubstr("approval_policy = \"never\"\n"));
    EXPECT_EQ(voice::status().pid, started->pid);

    // Rendering over the file with the block gives the same file again.
    ASSERT_TRUE(write());
    EXPECT_EQ(read_file(world.config), text);

    ASSERT_TRUE(codex_config::revert_to_native());
    EXPECT_FALSE(voice::status().running);
    EXPECT_EQ(read_file(world.config), "approval_policy = \"never\"\n");
}
