#include <gmock/gmock.h>

#include "platform/process.hpp"
#include "shell/app_bundle.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
namespace fs = std::filesystem;

TEST(AppBundle, TheNearestAncestorWithTheAppExtensionCounts) {
    struct Case {
        const char* executable;
        std::optional<std::string> bundle;
    };
    const Case cases[] = {
        {"/Applications/Q.app/Contents/MacOS/quarn", "/Applications/Q.app"},
        {"/Users/u/Outer.app/Contents/Inner.app/Contents/MacOS/quarn", "/Users/u/Outer.app/Contents/Inner.app"},
        {"/Users/u/Q.app", "/Users/u/Q.app"},  // the path itself comes first
        {"/Users/u/My App.app/Contents/MacOS/quarn", "/Users/u/My App.app"},
        {"/Users/u/Q.APP/Contents/MacOS/quarn", std::nullopt},  // the case counts
        {"/Users/u/Q.app.bak/Contents/MacOS/quarn", std::nullopt},
        {"/Users/u/.app/Contents/MacOS/quarn", std::nullopt},  // a hidden name has no extension
        {"/usr/bin/quarn", std::nullopt},
        {"Q.app/Contents/MacOS/quarn", "Q.app"},
        {"quarn", std::nullopt},
        {"/", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable);
        auto found = shell::app_bundle_of(c.executable);
        if (c.bundle)
            EXPECT_EQ(found, fs::path(*c.bundle));
        else
            EXPECT_EQ(found, std::nullopt);
    }
}

namespace {

std::string probe_answer(const fs::path& program) {
    auto out = process::run({.argv = {program.string()}});
    if (!out) return "could not start: " + out.error();
    EXPECT_TRUE(out->success()) << out->err;
    return out->out;
}

}  // namespace

TEST(AppBundle, TheRunningProgramFindsTheBundleItWasCopiedInto) {
    testkit::TempDir dir;
    auto macos = dir.path() / "Fake Q.app" / "Contents" / "MacOS";
    fs::create_directories(macos);
    fs::copy_file(QUARN_APP_BUNDLE_PROBE, macos / "quarn");
    EXPECT_EQ(probe_answer(macos / "quarn"), (dir.path() / "Fake Q.app").string());
    EXPECT_EQ(probe_answer(QUARN_APP_BUNDLE_PROBE), "none");
}

TEST(AppBundle, ALinkIntoABundleIsFollowedToTheRealProgram) {
    testkit::TempDir dir;
    auto real = dir.path() / "bin" / "quarn";
    auto macos = dir.path() / "Q.app" / "Contents" / "MacOS";
    fs::create_directories(real.parent_path());
    fs::create_directories(macos);
    fs::copy_file(QUARN_APP_BUNDLE_PROBE, real);
    fs::create_symlink(real, macos / "quarn");
    EXPECT_EQ(probe_answer(macos / "quarn"), "none");
}
