/*
 * Covers how an installed app and its command-line tool are found, and how those facts combine
 * with live checks into one status record. Discovery tests lay out bundles and tool output in a
 * CodexWorld and compare what each lookup returns. Status tests go through compute_codex_status,
 * which keeps the install facts in a shared cache until a forced refresh but reads the running
 * state and update switch on each real pass. Fixture values from the environment or a launch
 * argument replace that whole path, so they must neither run a tool nor fill the cache.
 */
#include "codex_control/codex_status.hpp"

#include <gmock/gmock.h>

#include "codex_control/codex_world.hpp"
#include "platform/base/launch_args.hpp"

using namespace quarn;
using namespace quarn::codex_control;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Gives optional paths and expected strings a common type, so a missing path compares equal to a
// missing expectation.
std::optional<std::string> path_text(const std::optional<std::filesystem::path>& path) {
    return path ? std::optional(path->string()) : std::nullopt;
}

std::size_t count_prefix(const std::vector<std::string>& sequence, std::string_view prefix) {
    std::size_t n = 0;
    for (const auto& line : sequence) n += line.starts_with(prefix);
    return n;
}

}  // namespace

TEST(CodexDiscovery, BundlesAndStandaloneCli) {
    struct Case {
        const char* name;
        // An entry written as {} is a default bundle: Codex.app, version 1.0.0, the id
        // com.openai.codex and a bundled command-line tool.
        std::vector<testkit::FakeBundle> bundles;
        std::optional<std::string> which_codex;  // what `which codex` prints
        std::optional<std::string> which_exe;
        std::optional<std::string> app;  // bundle name found, if any
        bool installed;
        std::optional<std::string> version;
        std::optional<std::string> cli;  // bundle-relative when it starts with the bundle's name
    };
    // A bundle counts when it holds the command-line tool or has the expected id, and Codex.app is
    // tried before ChatGPT.app. The bundled tool is preferred; the search path is asked when there
    // is none. From the output of `which`, the first line that is not blank is taken and trimmed,
    // so "\n  \r\n/usr/local/bin/codex\r\nsecond\n" gives /usr/local/bin/codex. A tool found that
    // way is enough to count as installed, but its version stays unknown.
    const Case cases[] = {
        {"nothing at all", {}, {}, {}, {}, false, {}, {}},
        {"codex bundle with cli", {{}}, {}, {}, "Codex.app", true, "1.0.0", "Codex.app/Contents/Resources/codex"},
        {"codex bundle by id only, cli from the search path",
         {{.with_cli = false}},
         "/opt/bin/codex\n",
         {},
         "Codex.app",
         true,
         "1.0.0",
         "/opt/bin/codex"},
        {"codex bundle neither cli nor id is skipped for chatgpt",
         {{.bundle_id = "com.example.other", .with_cli = false},
          {.name = "ChatGPT.app", .version = "2.1.0", .with_cli = false}},
         {},
         {},
         "ChatGPT.app",
         true,
         "2.1.0",
         {}},
        {"chatgpt with a cli counts despite another id",
         {{.name = "ChatGPT.app", .bundle_id = "com.openai.chat", .version = "3.0"}},
         {},
         {},
         "ChatGPT.app",
         true,
         "3.0",
         "ChatGPT.app/Contents/Resources/codex"},
        {"both valid: codex wins",
         {{.version = "1.1"}, {.name = "ChatGPT.app", .version = "9.9"}},
         {},
         {},
         "Codex.app",
         true,
         "1.1",
         "Codex.app/Contents/Resources/codex"},
        {"valid bundle without short version",
         {{.version = std::nullopt}},
         {},
         {},
         "Codex.app",
         true,
         {},
         "Codex.app/Contents/Resources/codex"},
        {"no bundle, which finds codex after blank lines",
         {},
         "\n  \r\n/usr/local/bin/codex\r\nsecond\n",
         {},
         {},
         true,
         {},
         "/usr/local/bin/codex"},
        {"no bundle, only codex.exe", {}, {}, " C:/codex.exe \n", {}, true, {}, "C:/codex.exe"},
        {"which prints only blanks", {}, " \n\n", {}, {}, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::CodexWorld world;
        for (const auto& bundle : c.bundles) world.add_bundle(bundle);
        if (c.which_codex) world.set_which("codex", *c.which_codex);
        if (c.which_exe) world.set_which("codex.exe", *c.which_exe);

        auto app = macos_app_dir();
        EXPECT_EQ(path_text(app), c.app ? std::optional((world.apps() / *c.app).string()) : std::nullopt);
        auto facts = codex_install_version();
        EXPECT_EQ(facts.installed, c.installed);
        EXPECT_EQ(facts.version, c.version);
        std::optional<std::string> cli = c.cli;
        // Bundle-relative expectations become full paths here, since each case has its own
        // applications directory; a path such as /opt/bin/codex has no ".app/" in it and stays as
        // written.
        if (cli && cli->find(".app/") != std::string::npos) cli = (world.apps() / *cli).string();
        EXPECT_EQ(path_text(codex_cli_path()), cli);
    }
}

TEST(CodexDiscovery, ToolsAreCalledWithTheFixedArguments) {
    testkit::CodexWorld world;
    auto bundle = world.add_bundle({.with_cli = false});
    EXPECT_EQ(read_bundle_id(bundle), "com.openai.codex");
    (void)standalone_codex_cli_path();
    (void)codex_running();
    (void)codex_auto_update_enabled();
    // The list is exact, so it also shows that the lookups for the standalone tool and the running
    // process do not touch `defaults`.
    EXPECT_THAT(world.calls("defaults"),
                ElementsAre(ElementsAre("read", (bundle / "Contents/Info.plist").string(), "CFBundleIdentifier"),
                            ElementsAre("read", "com.openai.codex", "SUEnableAutomaticChecks")));
    // The second name is tried because the first one found nothing.
    EXPECT_THAT(world.calls("which"), ElementsAre(ElementsAre("codex"), ElementsAre("codex.exe")));
    EXPECT_THAT(world.calls("pgrep"), ElementsAre(ElementsAre("-f", R"((Codex|ChatGPT)\.app/Contents/MacOS)")));
}

TEST(CodexDiscovery, RunningIsWhetherPgrepPrints) {
    struct Case {
        const char* name;
        std::optional<std::string> prints;
        int exit_code;
        bool tool_present;
        bool running;
    };
    // Output alone decides: text with exit code 1 still means running, and exit code 0 without
    // text does not. A missing tool counts as not running, not as an error.
    const Case cases[] = {
        {"prints and exits 0", "4242\n", 0, true, true}, {"prints but exits non-zero", "4242\n", 1, true, true},
        {"silent success", {}, 0, true, false},          {"silent failure", {}, 1, true, false},
        {"pgrep missing", {}, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::CodexWorld world;
        if (c.prints) world.set_state("pgrep-prints", *c.prints);
        world.set_state("pgrep-exit", std::to_string(c.exit_code));
        if (!c.tool_present) world.remove_tool("pgrep");
        EXPECT_EQ(codex_running(), c.running);
    }
}

TEST(CodexDiscovery, AutoUpdateIsOffOnlyForAStoredZero) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;  // none: the key is unset, so the read exits non-zero
        bool tool_present;
        bool enabled;
    };
    // Whatever cannot be read counts as enabled, and so does text that is not a recognised off
    // value, such as "false". In the last case a zero is stored, but without the tool nobody can
    // read it, so the default wins.
    const Case cases[] = {
        {"unset", {}, true, true},
        {"zero", "0", true, false},
        {"one", "1", true, true},
        {"NO written as bool", "NO", true, false},
        {"padded zero", " 0 ", true, false},
        {"other text", "false", true, true},
        {"defaults missing", "0", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::CodexWorld world;
        if (c.stored) world.set_pref("com.openai.codex", "SUEnableAutomaticChecks", *c.stored);
        if (!c.tool_present) world.remove_tool("defaults");
        EXPECT_EQ(codex_auto_update_enabled(), c.enabled);
    }
}

TEST(CodexStatus, JsonKeepsTheRecordOrder) {
    CodexStatus status{.installed = true, .version = "1.2.3", .running = false, .auto_update = true};
    EXPECT_EQ(json::dump(status.to_json()),
              R"({"installed":true,"version":"1.2.3","running":false,"auto_update":true})");
    // An unset version is written as null, not left out, and a default record has updates switched
    // on.
    EXPECT_EQ(json::dump(CodexStatus{}.to_json()),
              R"({"installed":false,"version":null,"running":false,"auto_update":true})");
}

TEST(CodexStatus, InstallFactsAreCachedUntilForced) {
    testkit::CodexWorld world;
    world.set_pref("com.openai.codex", "SUEnableAutomaticChecks", "0");

    // This pass fills the cache with "not installed"; a negative result is remembered like a
    // positive one, which the next step relies on.
    EXPECT_EQ(compute_codex_status(Refresh::cached),
              (CodexStatus{.installed = false, .version = {}, .running = false, .auto_update = false}));

    world.add_bundle({.version = "1.4.0"});
    world.set_running();
    // Running and the update switch are read fresh; the install facts are not.
    EXPECT_EQ(compute_codex_status(Refresh::cached),
              (CodexStatus{.installed = false, .version = {}, .running = true, .auto_update = false}));
    EXPECT_EQ(compute_codex_status(Refresh::force),
              (CodexStatus{.installed = true, .version = "1.4.0", .running = true, .auto_update = false}));

    // Adding a bundle under the same name replaces its version, so the cache now holds 1.4.0 while
    // the disk says 1.5.0.
    world.add_bundle({.version = "1.5.0"});
    // The applications path in the prefix separates property list reads from the read of the
    // update switch, which uses a domain name and happens on cached passes too.
    std::size_t plist_reads = count_prefix(world.sequence(), "defaults read " + world.apps().string());
    EXPECT_EQ(compute_codex_status(Refresh::cached).version, "1.4.0");
    EXPECT_EQ(count_prefix(world.sequence(), "defaults read " + world.apps().string()), plist_reads)
        << "a pass without refresh reads no property list";
    EXPECT_EQ(compute_codex_status(Refresh::force).version, "1.5.0");
}

TEST(CodexStatus, OnboardingFixtureAnswersWithoutRunningAnything) {
    struct Case {
        const char* value;
        CodexStatus expected;
    };
    // The value is trimmed before it is compared, as the padded first case shows. The other three
    // values all describe a machine without the app.
    const Case cases[] = {
        {" installed ", {.installed = true, .version = "acceptance-fixture", .running = false, .auto_update = true}},
        {"timeout", {.installed = false, .version = {}, .running = false, .auto_update = true}},
        {"fallback", {.installed = false, .version = {}, .running = false, .auto_update = true}},
        {"reachable", {.installed = false, .version = {}, .running = false, .auto_update = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        testkit::CodexWorld world;
        // A real bundle and a running app are present so that falling through to the real lookup
        // would change the result.
        world.add_bundle({});
        world.set_running();
        world.home().env().set("QUARN_CODEX_ONBOARDING_ACCEPTANCE", c.value);
        EXPECT_EQ(compute_codex_status(Refresh::force), c.expected);
        EXPECT_THAT(world.sequence(), IsEmpty());
    }
}

TEST(CodexStatus, OnboardingFixtureFromTheLaunchArgument) {
    testkit::CodexWorld world;
    set_launch_args(std::vector<std::string>{"--quarn-codex-onboarding=installed"});
    // The world holds no bundle, so this version can come from nowhere but the fixture.
    EXPECT_EQ(compute_codex_status(Refresh::cached).version, "acceptance-fixture");
    // Launch arguments outlive the test; left in place, they would make later status tests in the
    // same process answer from the fixture.
    set_launch_args(std::vector<std::string>{});
}

TEST(CodexStatus, ModelsFixtureWinsAndLeavesTheCacheEmpty) {
    testkit::CodexWorld world;
    world.add_bundle({.version = "1.0.0"});
    world.home().env().set("QUARN_MODELS_INTERACTION_MODE", "mutation");
    world.home().env().set("QUARN_MODELS_INTERACTION_VERSION", "7.7.7-rc");
    // Both fixtures are active at once, and the models one has to win: its version is expected,
    // not "acceptance-fixture".
    world.home().env().set("QUARN_CODEX_ONBOARDING_ACCEPTANCE", "installed");
    EXPECT_EQ(compute_codex_status(Refresh::force),
              (CodexStatus{.installed = true, .version = "7.7.7-rc", .running = true, .auto_update = false}));
    world.home().env().unset("QUARN_MODELS_INTERACTION_VERSION");
    EXPECT_EQ(compute_codex_status(Refresh::cached).version, "unknown");
    EXPECT_THAT(world.sequence(), IsEmpty());

    world.home().env().unset("QUARN_MODELS_INTERACTION_MODE");
    world.home().env().unset("QUARN_CODEX_ONBOARDING_ACCEPTANCE");
    // Even the forced refresh above must leave the cache empty, or a made-up version would be
    // served as a real one once the fixture is switched off.
    EXPECT_FALSE(CODEX_INSTALL_CACHE.lock().guard->has_value());
    EXPECT_EQ(compute_codex_status(Refresh::cached).version, "1.0.0") << "first real request fills the cache";
}
