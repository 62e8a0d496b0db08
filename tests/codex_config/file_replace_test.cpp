/*
 * Tests replacing a file's content while keeping its permission bits, and that a failed attempt
 * changes nothing on disk. The failure is forced by a temporary limit on file size, which is
 * process-wide and therefore held by a scope guard that must end before other files are written.
 */
#include "codex_config/file_replace.hpp"

#include <gmock/gmock.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::codex_config;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

namespace {

// The mask keeps the permission, set-id and sticky bits and drops the file type that st_mode also
// carries.
mode_t mode_of(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

std::vector<std::string> file_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

// Files this process writes may not grow past `bytes` while it lives; the write then fails with EFBIG
// instead of raising SIGXFSZ. Works for root too, unlike a read-only folder.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        // Must be ignored before the limit is lowered, since SIGXFSZ ends the process by default.
        m_handler = ::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard limit stays, because an unprivileged process
        // could not raise it again in the destructor.
        rlimit limit{bytes, m_saved.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        ::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    sighandler_t m_handler;
};

}  // namespace

TEST(FileReplace, KeepsTheModeOfTheFileItReplaces) {
    testkit::TempDir dir;
    struct Case {
        const char* name;
        std::optional<mode_t> existing;
        mode_t expected;
    };
    const Case cases[] = {
        {"user's 0644 file", 0644, 0644},
        {"private file", 0600, 0600},
        {"group-readable file", 0640, 0640},
        {"no file yet", std::nullopt, 0600},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path target = dir.path() / ("config-" + std::to_string(n++) + ".toml");
        // The mode is set by chmod after the write, because the mode a new file gets also depends
        // on the umask. Without an existing file the result must be 0600.
        if (c.existing) {
            testkit::write_file(target, "old\n");
            ::chmod(target.c_str(), *c.existing);
        }
        ASSERT_TRUE(replace_file_keeping_mode(target, "new\n"));
        EXPECT_EQ(testkit::read_file(target), "new\n");
        EXPECT_EQ(mode_of(target), c.expected);
    }
}

TEST(FileReplace, AFailedWriteLeavesTheFileByteIdenticalAndNoSibling) {
    testkit::TempDir dir;
    fs::path target = dir.path() / "config.toml";
    const std::string old_text = "# mine\r\nmodel = \"x\"\n[mcp_servers.a]\ncommand = \"a\"";
    testkit::write_file(target, old_text);
    {
        // 4096 bytes against a limit of 16 make the write fail after the file was opened. The old
        // text is itself longer than 16 bytes, but the limit does not shorten existing files.
        FileSizeLimit limit(16);
        auto replaced = replace_file_keeping_mode(target, std::string(4096, 'x'));
        ASSERT_FALSE(replaced);
        EXPECT_THAT(replaced.error(), HasSubstr("write "));
        EXPECT_THAT(replaced.error(), HasSubstr("File too large"));
    }
    EXPECT_EQ(testkit::read_file(target), old_text);
    // A single name means that no partly written sibling is left over. The names are unsorted,
    // which does not matter for one entry.
    EXPECT_THAT(file_names(dir.path()), ElementsAre("config.toml"));

    // A missing parent folder is not created; the call already fails on opening.
    auto no_folder = replace_file_keeping_mode(dir.path() / "absent" / "config.toml", "x");
    ASSERT_FALSE(no_folder);
    EXPECT_THAT(no_folder.error(), HasSubstr("open "));
}
