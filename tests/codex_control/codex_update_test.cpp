#include "codex_control/codex_update.hpp"

#include <gmock/gmock.h>

#include "codex_control/codex_status.hpp"
#include "codex_control/codex_world.hpp"

using namespace quarn;
using namespace quarn::codex_control;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(CodexUpdate, UpgradeOutcomes) {
    struct Case {
        const char* name;
        const char* exit_code;
        const char* err;
        std::optional<std::string> new_version;  // the bundle's version once brew is done
        const char* info;                         // what `brew info` prints
        bool ok;
        std::string text;  // the success text or the error
    };
    const char* info_130 = "==> codex-app: 1.3.0\n";
    // Exit code 0 is a success, with "?" when the new version cannot be read. Otherwise two things
    // must hold: the output contains one of the known phrases, matched with case, and the
    // installed version is at least the one from `brew info`. So 1.4.0 against 1.3.0 is up to
    // date, while 1.2.0 beside the word "newer" stays a failure. If either version is unknown, the
    // comparison cannot be made and brew's own text is reported, trimmed at both ends.
    const Case cases[] = {
        {"upgraded", "0", "", "1.3.0", "", true, "Codex 已更新到 1.3.0"},
        {"upgraded, version unreadable", "0", "", std::nullopt, "", true, "Codex 已更新到 ?"},
        {"already installed", "1", "Warning: Not upgrading codex-app, the latest version is already installed\n",
         "1.3.0", info_130, true, "Codex 已是最新版本"},
        {"up-to-date", "1", "codex-app 1.2.0 is up-to-date", "1.3.0", info_130, true, "Codex 已是最新版本"},
        {"newer", "1", "a newer version is installed", "1.3.0", info_130, true, "Codex 已是最新版本"},
        {"ahead of brew", "1", "a newer version is installed", "1.4.0", info_130, true, "Codex 已是最新版本"},
        {"case matters", "1", "Already Installed", "1.3.0", info_130, false, "brew upgrade 失败: Already Installed"},
        {"other failure", "1", "\n  Error: Cask 'codex-app' is not installed.  \n", "1.3.0", info_130, false,
         "brew upgrade 失败: Error: Cask 'codex-app' is not installed."},
        // The words alone prove nothing: Homebrew prints them beside real failures.
        {"a newer tools notice beside a failed download", "1",
         "Error: Download failed on Cask 'codex-app'\nA newer Command Line Tools release is available.\n", "1.2.0",
         info_130, false,
         "brew upgrade 失败: Error: Download failed on Cask 'codex-app'\n"
         "A newer Command Line Tools release is available."},
        {"newest version unknown", "1", "codex-app is already installed", "1.3.0", "", false,
         "brew upgrade 失败: codex-app is already installed"},
        {"installed version unreadable", "1", "codex-app is already installed", std::nullopt, info_130, false,
         "brew upgrade 失败: codex-app is already installed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::CodexWorld world;
        world.add_bundle({.version = "1.2.0"});
        // Puts 1.2.0 in the status cache before the bundle changes, so an answer of 1.3.0 shows
        // that the update did not reuse the old facts.
        EXPECT_EQ(compute_codex_status(Refresh::cached).version, "1.2.0");
        world.add_bundle({.version = c.new_version});
        world.set_state("brew-upgrade.exit", c.exit_code);
        world.set_state("brew-upgrade.err", c.err);
        world.set_state("brew-info.out", c.info);
        auto updated = codex_update();
        EXPECT_EQ(updated.has_value(), c.ok);
        EXPECT_EQ(updated ? *updated : updated.error(), c.text);
        auto brew = world.calls("brew");
        ASSERT_FALSE(brew.empty());
        // The upgrade must come first; calls after it are left open, because a non-zero exit may
        // lead to `brew info`.
        EXPECT_THAT(brew[0], ElementsAre("upgrade", "--cask", "codex-app"));
    }
}

TEST(CodexUpdate, BrewMissing) {
    testkit::CodexWorld world;
    world.remove_tool("brew");
    auto updated = codex_update();
    ASSERT_FALSE(updated);
    // Failing to start brew has its own prefix with a hint about the cask, distinct from the text
    // for an upgrade that ran and failed.
    EXPECT_EQ(updated.error(), "调用 brew 失败（确认 Codex 经 Homebrew cask 安装）: No such file or directory");
}

TEST(CodexUpdate, LatestFromTheFirstInfoLine) {
    struct Case {
        const char* output;
        std::optional<std::string> latest;
    };
    // The first line is split at white space, the wide U+3000 space included, and the first word
    // that begins with a digit is taken without its trailing commas. So "1.2.3," gives 1.2.3, and
    // "v1.0 9" gives 9 because v1.0 starts with a letter. Later lines do not count, even when the
    // first is empty or says "latest".
    const Case cases[] = {
        {"==> codex-app: 1.2.3,\nhttps://example.invalid\n", "1.2.3"},
        {"==> codex-app: 26.1.2,,, (auto_updates)\n", "26.1.2"},
        {"==> codex-app: latest\n1.2.3\n", std::nullopt},
        {"\n1.2.3\n", std::nullopt},
        {"", std::nullopt},
        {"codex\u30002.0.0\u3000(wide space)", "2.0.0"},
        {"\t4.5b\r\n", "4.5b"},
        {"v1.0 9", "9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(latest_from_brew_info(c.output), c.latest);
    }
}

TEST(CodexUpdate, CheckComparesTheCachedVersion) {
    struct Case {
        const char* name;
        std::optional<std::string> installed;
        const char* info_exit;  // null: brew missing
        const char* info;
        std::string data;
    };
    // Versions compare by numeric parts: 1.10.0 is newer than 1.2.0, although plain text order
    // would say the reverse. Output of a failed `brew info` is ignored, so its 9.0.0 never shows
    // up. With either side unknown, no update is offered.
    const Case cases[] = {
        {"older", "1.2.0", "0", "==> codex-app: 1.10.0,\n",
         R"({"installed":"1.2.0","latest":"1.10.0","update_available":true})"},
        {"same", "1.10.0", "0", "==> codex-app: 1.10.0\n",
         R"({"installed":"1.10.0","latest":"1.10.0","update_available":false})"},
        {"not installed", std::nullopt, "0", "==> codex-app: 1.10.0\n",
         R"({"installed":null,"latest":"1.10.0","update_available":false})"},
        {"info fails", "1.2.0", "1", "==> codex-app: 9.0.0\n",
         R"({"installed":"1.2.0","latest":null,"update_available":false})"},
        {"brew missing", "1.2.0", nullptr, "", R"({"installed":"1.2.0","latest":null,"update_available":false})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::CodexWorld world;
        if (c.installed) world.add_bundle({.version = c.installed});
        if (c.info_exit) {
            world.set_state("brew-info.exit", c.info_exit);
            world.set_state("brew-info.out", c.info);
        } else {
            world.remove_tool("brew");
        }
        EXPECT_EQ(json::dump(codex_check_update_blocking().to_json()), c.data);
        if (c.info_exit) {
            // A check may query brew but must not start an upgrade.
            EXPECT_THAT(world.calls("brew"), ElementsAre(ElementsAre("info", "--cask", "codex-app")));
        }
    }
}

TEST(CodexAutoUpdate, WritesBothKeysAndReadsBack) {
    struct Case {
        const char* name;
        std::optional<testkit::FakeBundle> bundle;
        bool enabled;
        std::string domain;
        bool read_back;
    };
    // The domain is the id of the bundle found, with com.openai.codex as the fallback when there
    // is none. An id that starts with a dash is not used either: `defaults` would take "-g" as its
    // option for the global domain and change settings for every app.
    const Case cases[] = {
        {"off", testkit::FakeBundle{}, false, "com.openai.codex", false},
        {"on", testkit::FakeBundle{}, true, "com.openai.codex", true},
        {"no bundle", std::nullopt, false, "com.openai.codex", false},
        // Read back from the domain written, whatever Codex's own domain holds.
        {"bundle of another id", testkit::FakeBundle{.name = "ChatGPT.app", .bundle_id = "com.openai.chat"}, false,
         "com.openai.chat", false},
        {"bundle id that reads as an option", testkit::FakeBundle{.name = "ChatGPT.app", .bundle_id = "-g"}, true,
         "com.openai.codex", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::CodexWorld world;
        if (c.bundle) world.add_bundle(*c.bundle);
        // Codex's own domain starts with the opposite value, so a read-back from the wrong place,
        // or after a write that did nothing, gives the wrong answer.
        world.set_pref("com.openai.codex", "SUEnableAutomaticChecks", c.enabled ? "NO" : "YES");
        EXPECT_EQ(set_codex_auto_update(c.enabled), c.read_back);
        const char* value = c.enabled ? "YES" : "NO";
        auto writes = world.calls("defaults");
        // Reads are dropped from the record, leaving the two writes to be compared in order.
        std::erase_if(writes, [](const auto& call) { return call[0] != "write"; });
        EXPECT_THAT(writes, ElementsAre(ElementsAre("write", c.domain, "SUEnableAutomaticChecks", "-bool", value),
                                        ElementsAre("write", c.domain, "SUAutomaticallyUpdate", "-bool", value)));
        EXPECT_EQ(world.pref(c.domain, "SUAutomaticallyUpdate"), value);
    }
}

TEST(CodexAutoUpdate, FirstFailedWriteIsNamed) {
    // The writes run in this order and stop at the first failure: if the first key fails, the
    // second is never tried and one write is recorded; if the second fails, there are two. The
    // error names the key that failed.
    for (const char* key : {"SUEnableAutomaticChecks", "SUAutomaticallyUpdate"}) {
        SCOPED_TRACE(key);
        testkit::CodexWorld world;
        world.set_state(std::string("defaults-write-fails-") + key, "");
        auto set = set_codex_auto_update(false);
        ASSERT_FALSE(set);
        EXPECT_EQ(set.error(), std::string("defaults write ") + key + " 失败");
        auto writes = world.calls("defaults");
        std::erase_if(writes, [](const auto& call) { return call[0] != "write"; });
        EXPECT_EQ(writes.size(), std::string(key) == "SUEnableAutomaticChecks" ? 1u : 2u);
    }
}
