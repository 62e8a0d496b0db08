/*
 * Runs the launch-at-login code against a fake host and a temporary home, so the real session is
 * not touched. State lives in three places that the tests compare: the switch held by the host,
 * the user's choice in `.quarn/autostart_pref`, and the marker `.quarn/first_run_done`. A change
 * by the user goes through the host first and reaches the preference file only when the host
 * accepts it. The first-run step weighs the executable's path, the preference and two environment
 * variables, then leaves its marker so that a later start does nothing.
 */
#include <gtest/gtest.h>

#include "shell/autostart.hpp"
#include "support/fake_host.hpp"
#include "support/temp_home.hpp"

namespace quarn::shell {
namespace {

TEST(Autostart, DevelopmentBuildPaths) {
    struct Case {
        const char* path;
        bool dev;
    };
    for (const Case& c :
         {Case{"/Users/u/dev/quarn/target/release/bundle/macos/Quarn.app/Contents/MacOS/quarn", true},
          Case{"/home/u/quarn/target/debug/quarn", true}, Case{"C:\\Users\\u\\Target\\Release\\quarn.exe", true},
          Case{"/srv/BUILDS/quarn", true}, Case{"/Applications/Quarn.app/Contents/MacOS/quarn", false},
          Case{"/opt/target/quarn/release/quarn", false},  // not consecutive
          Case{"/opt/target-release/quarn", false}, Case{"/opt/builds2/quarn", false}}) {
        EXPECT_EQ(is_development_build(c.path), c.dev) << c.path;
    }
}

TEST(Autostart, SetAutolaunchWritesThePreferenceOnlyAfterSuccess) {
    testkit::TempHome home;
    testkit::FakeHost host;
    ASSERT_TRUE(set_autolaunch(host, true));
    EXPECT_EQ(testkit::read_file(home.home() / ".quarn" / "autostart_pref"), "on");
    EXPECT_EQ(autolaunch_is_enabled(host), true);
    ASSERT_TRUE(set_autolaunch(host, false));
    EXPECT_EQ(testkit::read_file(home.home() / ".quarn" / "autostart_pref"), "off");
    // The last accepted call stored "off". The refused call asks for "on", so a file that still
    // reads "off" shows that nothing was written before the host answered.
    host.fail_autostart("refused by the session");
    auto refused = set_autolaunch(host, true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "refused by the session");
    EXPECT_EQ(testkit::read_file(home.home() / ".quarn" / "autostart_pref"), "off");
    EXPECT_EQ(autolaunch_is_enabled(host).error(), "refused by the session");
}

TEST(Autostart, TheCommandsAnswerThePageThroughTheDispatcher) {
    testkit::TempHome home;
    auto host = std::make_shared<testkit::FakeHost>();
    CommandHandlers handlers;
    bind_autostart_commands(handlers);
    auto call = [&](const char* name, json::Record body) {
        return dispatch(handlers, name, CallBody::from_json(std::move(body)), host);
    };
    auto set = call("set_autolaunch", {{"enable", true}});
    EXPECT_TRUE(set.ok);
    EXPECT_EQ(set.json, "null");
    EXPECT_EQ(call("autolaunch_is_enabled", json::Record::object()).json, "true");
    EXPECT_EQ(testkit::read_file(home.home() / ".quarn" / "autostart_pref"), "on");
    // A missing argument is answered as a JSON string, so the expected text carries its own
    // quotes.
    EXPECT_EQ(
        call("set_autolaunch", json::Record::object()).json,
        R"("invalid args `enable` for command `set_autolaunch`: command set_autolaunch missing required key enable")");
    host->fail_autostart("refused by the session");
    auto refused = call("set_autolaunch", {{"enable", false}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.json, R"("refused by the session")");
    EXPECT_FALSE(call("autolaunch_is_enabled", json::Record::object()).ok);
}

// One row of the first-run table. An empty optional means that the file or variable does not exist
// at all, which is a different case from one that holds an empty text.
struct FirstRun {
    const char* name;
    const char* executable;  // "" for an unknown path
    std::optional<std::string> pref;
    std::optional<std::string> acceptance;
    std::optional<std::string> guard;
    bool enables;
};

TEST(Autostart, FirstRunDecision) {
    const char* dev = "/home/u/quarn/target/release/quarn";
    const char* installed = "/Applications/Quarn.app/Contents/MacOS/quarn";
    for (const FirstRun& c : {
             FirstRun{"installed", installed, {}, {}, {}, true},
             FirstRun{"dev build", dev, {}, {}, {}, false},
             FirstRun{"unknown path", "", {}, {}, {}, true},
             FirstRun{"pref off with line feed", installed, "off\n", {}, {}, false},
             FirstRun{"pref on", installed, "on", {}, {}, true},
             FirstRun{"acceptance guard on a dev build", dev, {}, "true", "disabled", true},
             FirstRun{"acceptance alone", dev, {}, "true", {}, false},
             FirstRun{"guard alone", dev, {}, {}, "disabled", false},
             FirstRun{"acceptance guard but pref off", dev, "off", "true", "disabled", false},
         }) {
        testkit::TempHome home;
        // The preference has to be in place before the first-run step, which reads it. The row
        // with "off\n" shows that a trailing line feed does not hide the user's refusal.
        if (c.pref) testkit::write_file(home.home() / ".quarn" / "autostart_pref", *c.pref);
        // A row without a value removes the variable, so that one inherited from the shell running
        // the tests cannot decide the outcome. The same holds for the guard below. On a
        // development build both must be present to turn autostart on.
        if (c.acceptance)
            home.env().set("QUARN_732_ACCEPTANCE", *c.acceptance);
        else
            home.env().unset("QUARN_732_ACCEPTANCE");
        if (c.guard)
            home.env().set("QUARN_732_AUTOSTART_GUARD", *c.guard);
        else
            home.env().unset("QUARN_732_AUTOSTART_GUARD");
        testkit::FakeHost host;
        std::optional<std::filesystem::path> exe;
        // An empty path leaves `exe` without a value, which the table expects to be treated like
        // an installed program.
        if (*c.executable) exe = c.executable;
        maybe_enable_autostart_first_run(host, exe);
        EXPECT_EQ(host.autostart_enabled(), c.enables) << c.name;
        EXPECT_EQ(testkit::read_file(home.home() / ".quarn" / "first_run_done"), "1") << c.name;
        // Once per user account: the next start does nothing, even after the user turned it off.
        host.fail_autostart(std::nullopt);
        // Rows that enabled autostart are still on here. Without switching it off first, the check
        // after the second call would see the first call's result.
        ASSERT_TRUE(host.autostart_disable());
        maybe_enable_autostart_first_run(host, exe);
        EXPECT_FALSE(host.autostart_enabled()) << c.name;
    }
}

// The tests run from the build tree, as a developer's first start of build/…/quarn does.
TEST(Autostart, AProgramInItsBuildTreeNeverTurnsLaunchAtLoginOnByItself) {
    auto here = current_executable();
    ASSERT_TRUE(here);
    EXPECT_TRUE(is_uninstalled_build(*here));
    EXPECT_FALSE(is_uninstalled_build("/opt/quarn/quarn"));
    // The bare root is not a build tree, even though this test's own build tree lies somewhere
    // below it.
    EXPECT_FALSE(is_uninstalled_build(here->root_path()));

    testkit::TempHome home;
    testkit::FakeHost host;
    maybe_enable_autostart_first_run(host, here);
    EXPECT_FALSE(host.autostart_enabled());
    EXPECT_EQ(testkit::read_file(home.home() / ".quarn" / "first_run_done"), "1");
}

TEST(Autostart, FirstRunMarksEvenWhenEnablingFailsAndNeedsAHome) {
    {
        testkit::TempHome home;
        testkit::FakeHost host;
        // The marker is expected despite the failure, so a session that refuses once is not asked
        // again at every start.
        host.fail_autostart("no session");
        maybe_enable_autostart_first_run(host, std::filesystem::path("/opt/quarn/quarn"));
        EXPECT_EQ(testkit::read_file(home.home() / ".quarn" / "first_run_done"), "1");
    }
    {
        testkit::TempHome home;
        // HOME goes away only after the temporary home exists, so `home.home()` still names the
        // folder in which nothing may appear. The host must not be called either, as the step
        // would have nowhere to leave its marker.
        home.env().unset("HOME");
        testkit::FakeHost host;
        maybe_enable_autostart_first_run(host, std::filesystem::path("/opt/quarn/quarn"));
        EXPECT_TRUE(host.calls().empty());
        EXPECT_FALSE(std::filesystem::exists(home.home() / ".quarn"));
    }
}

}  // namespace
}  // namespace quarn::shell
