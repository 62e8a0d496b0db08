/*
 * Traces how the path of a running program becomes an install status record: app_bundle_of looks
 * for the enclosing bundle, app_install_status judges the folder it lies in, and to_json lays the
 * answer out for the page. Two of the tests compare dumped JSON text, so key names, values and
 * order are checked together. The verdict depends on the home folder, so the tests replace or
 * unset it first.
 */
#include "shell/install_status.hpp"

#include <gmock/gmock.h>

#include "shell/app_bundle.hpp"
#include "support/temp_home.hpp"

using namespace quarn;

TEST(AppInstallStatus, ApplicationsFoldersAreATextPrefix) {
    testkit::TempHome home;
    const std::string h = home.home().string();
    struct Case {
        std::string executable;
        bool in_applications;
        std::string app_path;
    };
    const Case cases[] = {
        {"/Applications/Q.app/Contents/MacOS/quarn", true, "/Applications/Q.app"},
        {h + "/Applications/Q.app/Contents/MacOS/quarn", true, h + "/Applications/Q.app"},
        // No separator is needed after the home's folder; the system folder needs its "/".
        {h + "/ApplicationsX/Q.app/Contents/MacOS/quarn", true, h + "/ApplicationsX/Q.app"},
        {"/ApplicationsX/Q.app/Contents/MacOS/quarn", false, "/ApplicationsX/Q.app"},
        {h + "/Downloads/Q.app/Contents/MacOS/quarn", false, h + "/Downloads/Q.app"},
        {"/usr/local/bin/quarn", true, ""},
        {h + "/Downloads/Q.APP/Contents/MacOS/quarn", true, ""},  // not a bundle
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable);
        auto status = shell::app_install_status(shell::app_bundle_of(c.executable));
        json::Record expected;
        expected["in_applications"] = c.in_applications;
        expected["app_path"] = c.app_path;
        // can_prompt is the exact opposite of in_applications. A program outside a bundle, such as
        // /usr/local/bin/quarn, therefore gives true, an empty path and false: nothing to move, so
        // no prompt.
        expected["can_prompt"] = !c.in_applications;
        EXPECT_EQ(json::dump(shell::to_json(status)), json::dump(expected));
    }
}

TEST(AppInstallStatus, WithoutAHomeOnlyTheSystemFolderCounts) {
    testkit::ScopedEnv env;
    env.unset("HOME");
    env.unset("USERPROFILE");
    EXPECT_TRUE(shell::app_install_status(std::filesystem::path("/Applications/Q.app")).in_applications);
    // This folder would count if /Users/u were the home; with both variables unset no home prefix
    // is left to match.
    EXPECT_FALSE(shell::app_install_status(std::filesystem::path("/Users/u/Applications/Q.app")).in_applications);
}

TEST(AppInstallStatus, KeysComeInTheirOrder) {
    testkit::TempHome home;
    EXPECT_EQ(json::dump(shell::to_json(shell::app_install_status(std::filesystem::path("/tmp/Q.app")))),
              R"({"in_applications":false,"app_path":"/tmp/Q.app","can_prompt":true})");
    EXPECT_EQ(json::dump(shell::to_json(shell::app_install_status(std::nullopt))),
              R"({"in_applications":true,"app_path":"","can_prompt":false})");
}
