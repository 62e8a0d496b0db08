#include "desktop/uninstall.hpp"

#include <unistd.h>

#include <gmock/gmock.h>

#include <mutex>

#include "account/byok_plan.hpp"
#include "account/keychain.hpp"
#include "codex_config/render/managed_cleanup.hpp"
#include "support/memory_secret_store.hpp"
#include "support/stand_ins.hpp"
#include "support/temp_home.hpp"
#include "voice/start_admission.hpp"

using namespace quarn;
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testkit::write_file;

namespace {

const char* const app_folders[] = {"Library/Application Support/quarn", "Library/Caches/ai.quarn.app",
                                   "Library/Logs/quarn", ".quarn-shim"};
const char* const all_items[] = {"access_token", "refresh_token",    "user_id",      "chatgpt_login_mode",
                                 "device_id",    "active_workspace", "byok_channels"};

// The memory store, with the order of its deletes.
class RecordingStore final : public SecretStore {
public:
    Result<std::optional<std::string>> get(std::string_view account) override { return items.get(account); }
    Result<void> set(std::string_view account, std::string_view value) override { return items.set(account, value); }
    Result<void> remove(std::string_view account) override {
        {
            std::lock_guard lock(m_mutex);
            m_removed.emplace_back(account);
        }
        return items.remove(account);
    }
    std::vector<std::string> removed() const {
        std::lock_guard lock(m_mutex);
        return m_removed;
    }

    testkit::MemorySecretStore items;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_removed;
};

// A home with the app's folders and items in place, a bundle to reveal and a stand-in open.
struct UninstallWorld {
    testkit::TempHome home;
    testkit::StandIns tools;
    std::shared_ptr<RecordingStore> store = std::make_shared<RecordingStore>();
    fs::path bundle = home.root() / "Downloads" / "My \"Q\" App.app";
    std::vector<std::string> steps;  // what ran, in order: "cleanup", then what the cleanup saw

    UninstallWorld() {
        account::set_secret_store(store);
        tools.add("open");
        fs::create_directories(bundle);
        for (const char* folder : app_folders) write_file(home.home() / folder / "data", "x");
        write_file(home.home() / ".quarn" / "handoff", "quarn cleanup handoff\n");
        write_file(home.home() / "Library" / "Application Support" / "other" / "keep", "x");
        for (const char* item : all_items) (void)store->items.set(item, std::string(item) + "-value");
        *codex_config::ACTIVE_BYOK_PLAN.lock().guard = codex_config::WorkspaceByokPlan::pro;
    }
    ~UninstallWorld() { account::set_secret_store(nullptr); }

    // Records that it ran, and whether the app's folders and items were still there at that time.
    shell::CodexCleanup cleanup(Result<std::string> outcome) {
        return [this, outcome] {
            steps.push_back("cleanup");
            if (fs::exists(home.home() / ".quarn-shim")) steps.push_back("folders still there");
            if (store->items.peek("access_token")) steps.push_back("items still there");
            return outcome;
        };
    }

    std::vector<std::string> items_left() const {
        std::vector<std::string> left;
        for (const auto& [name, value] : store->items.items()) left.push_back(name);
        return left;
    }
};

const std::vector<std::string> deleted_in_order = {"access_token", "refresh_token", "user_id", "chatgpt_login_mode"};

}  // namespace

TEST(UninstallQuarn, GivesCodexBackRemovesTheAppsDataAndRevealsTheBundle) {
    UninstallWorld world;
    auto epoch = voice::START_EPOCH.load();

    EXPECT_EQ(shell::uninstall_quarn(world.cleanup(std::string("已清理：config.toml")), world.bundle),
              "已清理 Codex 改动 / 用户数据 / keychain。请在 Finder 里把 quarn 拖到废纸篓完成卸载。");

    EXPECT_THAT(world.steps, ElementsAre("cleanup", "folders still there", "items still there"));
    for (const char* folder : app_folders) EXPECT_FALSE(fs::exists(world.home.home() / folder)) << folder;
    EXPECT_TRUE(fs::exists(world.home.home() / "Library" / "Application Support" / "other" / "keep"));
    EXPECT_EQ(testkit::read_file(world.home.home() / ".quarn" / "handoff"), "quarn cleanup handoff\n");

    EXPECT_EQ(world.store->removed(), deleted_in_order);
    EXPECT_THAT(world.items_left(), ElementsAre("active_workspace", "byok_channels", "device_id"));
    // The token deletes carry their side effects: a starting voice sidecar is cancelled, the plan dropped.
    EXPECT_GT(voice::START_EPOCH.load(), epoch);
    EXPECT_FALSE(codex_config::ACTIVE_BYOK_PLAN.lock().guard->has_value());

    EXPECT_THAT(world.tools.calls("open"), ElementsAre(ElementsAre("-R", world.bundle.string())));
}

TEST(UninstallQuarn, EveryStepRunsWhateverTheOthersDid) {
    UninstallWorld world;
    world.store->items.fail_on("access_token", "secret store: denied");
    world.tools.add("open", "exit 1");

    EXPECT_EQ(shell::uninstall_quarn(world.cleanup(fail("CODEX_RUNNING")), world.bundle),
              "已清理 Codex 改动 / 用户数据 / keychain。请在 Finder 里把 quarn 拖到废纸篓完成卸载。");

    EXPECT_THAT(world.steps, ElementsAre("cleanup", "folders still there", "items still there"));
    for (const char* folder : app_folders) EXPECT_FALSE(fs::exists(world.home.home() / folder)) << folder;
    EXPECT_EQ(world.store->removed(), deleted_in_order);
    EXPECT_THAT(world.items_left(), ElementsAre("access_token", "active_workspace", "byok_channels", "device_id"));
    EXPECT_THAT(world.tools.calls("open"), ElementsAre(ElementsAre("-R", world.bundle.string())));
}

TEST(UninstallQuarn, WithoutABundleNothingIsRevealed) {
    UninstallWorld world;
    EXPECT_EQ(shell::uninstall_quarn(world.cleanup(std::string("无 quarn 改动需清理")), std::nullopt),
              "已清理 Codex 改动 / 用户数据 / keychain。请在 Finder 里把 quarn 拖到废纸篓完成卸载。");
    EXPECT_EQ(world.store->removed(), deleted_in_order);
    EXPECT_THAT(world.tools.calls("open"), IsEmpty());
}

TEST(UninstallQuarn, AHomeThatIsNotAbsoluteDeletesNothingOnDisk) {
    struct Case {
        const char* name;
        std::optional<std::string> home;
    };
    const Case cases[] = {{"no home", std::nullopt}, {"empty home", ""}, {"relative home", "rel"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UninstallWorld world;
        // The app's folders as they would be found against the working folder.
        testkit::TempDir work;
        std::vector<fs::path> canaries;
        for (const char* folder : app_folders) {
            canaries.push_back(work.path() / folder / "canary");
            canaries.push_back(work.path() / "rel" / folder / "canary");
        }
        for (const auto& canary : canaries) write_file(canary, "still here");
        auto before = fs::current_path();
        fs::current_path(work.path());
        testkit::ScopedEnv env;
        env.unset("USERPROFILE");
        if (c.home)
            env.set("HOME", *c.home);
        else
            env.unset("HOME");

        auto text = shell::uninstall_quarn(world.cleanup(std::string("无 quarn 改动需清理")), world.bundle);
        fs::current_path(before);

        EXPECT_EQ(text, "已清理 Codex 改动 / 用户数据 / keychain。请在 Finder 里把 quarn 拖到废纸篓完成卸载。");
        for (const auto& canary : canaries) EXPECT_TRUE(fs::exists(canary)) << canary;
        for (const char* folder : app_folders) EXPECT_TRUE(fs::exists(world.home.home() / folder)) << folder;
        EXPECT_EQ(world.store->removed(), deleted_in_order);
        EXPECT_THAT(world.tools.calls("open"), ElementsAre(ElementsAre("-R", world.bundle.string())));
    }
}

TEST(UninstallQuarn, TheManagedCleanupRefusesWhileCodexRunsAndTheRestStillRuns) {
    const std::string config =
        "# >>> quarn managed (top) >>>\nmodel_provider = \"quarn\"\n"
        "# <<< quarn managed (top) <<<\n[tui]\ntheme = \"dark\"\n";
    struct Case {
        const char* name;
        std::string pgrep;
        bool config_given_back;
    };
    const Case cases[] = {
        {"Codex running", "echo 4242", false},
        {"Codex not running", "exit 1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UninstallWorld world;
        world.tools.add("pgrep", c.pgrep);
        fs::remove(world.home.home() / ".quarn" / "handoff");
        write_file(world.home.codex_home() / "config.toml", config);

        EXPECT_EQ(shell::uninstall_quarn(codex_config::cleanup_codex_managed, world.bundle),
                  "已清理 Codex 改动 / 用户数据 / keychain。请在 Finder 里把 quarn 拖到废纸篓完成卸载。");

        auto left = testkit::read_file(world.home.codex_home() / "config.toml");
        if (c.config_given_back) {
            EXPECT_EQ(left.find("quarn managed"), std::string::npos) << left;
            EXPECT_NE(left.find("theme = \"dark\""), std::string::npos) << left;
            EXPECT_TRUE(fs::exists(world.home.home() / ".quarn" / "handoff"));
        } else {
            EXPECT_EQ(left, config);
            EXPECT_FALSE(fs::exists(world.home.home() / ".quarn" / "handoff"));
        }
        for (const char* folder : app_folders) EXPECT_FALSE(fs::exists(world.home.home() / folder)) << folder;
        EXPECT_EQ(world.store->removed(), deleted_in_order);
        EXPECT_THAT(world.tools.calls("open"), ElementsAre(ElementsAre("-R", world.bundle.string())));
    }
}
