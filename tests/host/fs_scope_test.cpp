// The text-file commands a save dialog unlocks open the very file the scope admitted, however the
// folders on its way change meanwhile.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/host_gtk/framework_commands.hpp"
#include "support/fake_host.hpp"
#include "support/temp_home.hpp"

namespace quarn::host_gtk {
namespace {

// What the page would get back. The defaults stay in place when a command never responds, so an
// unanswered call shows as a failure with empty text.
struct Answer {
    bool ok = false;
    std::string json;
};

// Runs one framework command as window "main" with a fresh fake host. The callback writes into a
// local variable by reference, so this helper suits only commands that respond before the handler
// returns.
Answer call(FrameworkState& state, const std::string& cmd, json::Map args) {
    testkit::FakeHost host;
    Answer answer;
    handle_framework_command(host, state, FrameworkCall{.cmd = cmd, .args = std::move(args), .window_label = "main"},
                             [&](bool ok, std::string json) {
                                 answer = {ok, std::move(json)};
                             });
    return answer;
}

TEST(FsScope, ThePickedFileIsWhatOpensWhileALinkOnItsWayFlipsElsewhere) {
    testkit::TempDir dir;
    // Resolved up front, so that a symbolic link in the temporary folder's own path cannot make
    // the picked path differ from the one a command resolves.
    auto root = std::filesystem::canonical(dir.path());
    auto picked = root / "exports" / "report.json";
    auto secret = root / "other" / "report.json";
    testkit::write_file(picked, "picked");
    testkit::write_file(secret, "secret");
    FrameworkState state;
    state.picked_paths.insert(picked.string());
    auto via = (root / "via" / "report.json").string();

    // "via" points at the picked file's folder, then at the other one, over and over.
    std::atomic<bool> stop = false;
    // Until `stop` is set and the thread joined, this test must not return early: destroying a
    // thread that is still joinable ends the process. That is why the loop below uses EXPECT and
    // no ASSERT.
    std::thread flipper([&] {
        auto link = root / "via", spare = root / "via.new";
        for (bool to_exports = true; !stop; to_exports = !to_exports) {
            std::filesystem::remove(spare);
            std::filesystem::create_directory_symlink(to_exports ? "exports" : "other", spare);
            // Renaming over the old link replaces it in one step, so once `via` exists it points
            // at one of the two folders and is never briefly missing.
            std::filesystem::rename(spare, link);
        }
    });
    // A refusal is a correct answer whenever the link happens to point at the other folder. What
    // may not happen is success with the wrong file.
    std::string refused = json::string_text("path not allowed by the fs scope");
    int secrets_read = 0, secrets_written = 0;
    for (int i = 0; i < 3000; ++i) {
        Answer read = call(state, "plugin:fs|read_text_file", {{"path", via}});
        if (read.ok && read.json != json::string_text("picked")) ++secrets_read;
        if (!read.ok) {
            EXPECT_EQ(read.json, refused);
        }
        // Writes the text the picked file already holds. Reads therefore keep expecting "picked",
        // and the other file can change only if a write went astray.
        Answer write = call(state, "plugin:fs|write_text_file", {{"path", via}, {"contents", "picked"}});
        if (!write.ok) {
            EXPECT_EQ(write.json, refused);
        }
        if (testkit::read_file(secret) != "secret") {
            ++secrets_written;
            // Restored so that one stray write is counted once and not again in each later round.
            testkit::write_file(secret, "secret");
        }
    }
    stop = true;
    flipper.join();
    EXPECT_EQ(secrets_read, 0);
    EXPECT_EQ(secrets_written, 0);
    EXPECT_EQ(testkit::read_file(picked), "picked");
}

TEST(FsScope, OnlyARegularFileOpens) {
    testkit::TempDir dir;
    auto root = std::filesystem::canonical(dir.path());
    auto fifo = root / "pipe.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FrameworkState state;
    // The pipe is listed as picked, so the scope admits it and the refusal has to come from the
    // kind of file. A plain blocking open of a pipe would wait for its other end and hang the
    // test.
    state.picked_paths.insert(fifo.string());
    // Neither call waits for a peer that never comes.
    EXPECT_EQ(call(state, "plugin:fs|read_text_file", {{"path", fifo.string()}}).json,
              json::string_text("cannot read " + fifo.string()));
    EXPECT_EQ(call(state, "plugin:fs|write_text_file", {{"path", fifo.string()}, {"contents", "x"}}).json,
              json::string_text("cannot write " + fifo.string()));
}

}  // namespace
}  // namespace quarn::host_gtk
