#include "codex_control/codex_workdir.hpp"

#include <gmock/gmock.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "platform/base/json.hpp"
#include "support/fake_host.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::codex_control;
using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

// What sits at the link path afterwards.
std::string shape(const fs::path& link) {
    auto st = fs::symlink_status(link);
    if (st.type() == fs::file_type::not_found) return "nothing";
    if (fs::is_symlink(st)) return "link to " + fs::read_symlink(link).string();
    if (fs::is_directory(st)) {
        std::string entries;
        for (const auto& e : fs::directory_iterator(link)) entries += " " + e.path().filename().string();
        return "folder:" + entries;
    }
    if (fs::is_regular_file(st)) return "file";
    if (fs::is_socket(st)) return "socket";
    return "other";
}

void bind_socket(const fs::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    ::close(fd);
}

}  // namespace

TEST(CodexWorkdir, PointsTheDefaultFolderAtTheTarget) {
    const std::string kept = " 已有内容——请先手动迁移/删除后再重定向（避免数据丢失）";
    struct Case {
        const char* name;
        std::function<void(const fs::path& link, const fs::path& root)> before;
        std::string target;  // "@" stands for the test's root folder
        std::string answer;  // "" for the success text
        std::string after;   // the link path's shape; "@" as above
    };
    const Case cases[] = {
        {"no Documents folder yet", [](const fs::path&, const fs::path&) {}, "@/work", "", "link to @/work"},
        {"Documents without Codex",
         [](const fs::path& link, const fs::path&) { fs::create_directories(link.parent_path()); }, "@/work", "",
         "link to @/work"},
        {"an empty default folder", [](const fs::path& link, const fs::path&) { fs::create_directories(link); },
         "@/deep/new/work", "", "link to @/deep/new/work"},
        {"one hidden file",
         [](const fs::path& link, const fs::path&) {
             fs::create_directories(link);
             testkit::write_file(link / ".session", "data");
         },
         "@/work", "@LINK" + kept, "folder: .session"},
        {"a link elsewhere",
         [](const fs::path& link, const fs::path& root) {
             fs::create_directories(link.parent_path());
             fs::create_directories(root / "old");
             fs::create_symlink(root / "old", link);
         },
         "@/work", "", "link to @/work"},
        {"a dangling link",
         [](const fs::path& link, const fs::path& root) {
             fs::create_directories(link.parent_path());
             fs::create_symlink(root / "gone", link);
         },
         "@/work", "", "link to @/work"},
        {"a plain file",
         [](const fs::path& link, const fs::path&) {
             fs::create_directories(link.parent_path());
             testkit::write_file(link, "x");
         },
         "@/work", "~/Documents/Codex 是文件，非预期", "file"},
        {"a socket",
         [](const fs::path& link, const fs::path&) {
             fs::create_directories(link.parent_path());
             bind_socket(link);
         },
         "@/work", "~/Documents/Codex 是文件，非预期", "socket"},
        {"a relative target", [](const fs::path& link, const fs::path&) { fs::create_directories(link); }, "work",
         "目录必须是绝对路径: work", "folder:"},
        {"an empty target", [](const fs::path&, const fs::path&) {}, "", "目录为空", "nothing"},
        {"a target that cannot be a folder",
         [](const fs::path&, const fs::path& root) { testkit::write_file(root / "blocker", "x"); }, "@/blocker/work",
         "创建目标目录失败: Not a directory", "nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempHome home;
        fs::path root = home.root();
        fs::path link = home.home() / "Documents" / "Codex";
        auto at = [&](std::string text) {
            for (auto [mark, value] : {std::pair{"@LINK", link.string()}, std::pair{"@", root.string()}})
                for (auto pos = text.find(mark); pos != std::string::npos; pos = text.find(mark))
                    text.replace(pos, std::string_view(mark).size(), value);
            return text;
        };
        c.before(link, root);
        std::string target = at(c.target);

        auto answer = set_codex_workdir(target);
        if (c.answer.empty()) {
            ASSERT_TRUE(answer) << answer.error();
            EXPECT_EQ(*answer, "Codex 工作目录 → " + target);
            EXPECT_TRUE(fs::is_directory(target));
            EXPECT_EQ(get_codex_workdir(), target);
        } else {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error(), at(c.answer));
        }
        EXPECT_EQ(shape(link), at(c.after));
    }
}

TEST(CodexWorkdir, SameTargetTwiceRecreatesTheLink) {
    testkit::TempHome home;
    std::string target = (home.root() / "work").string();
    testkit::write_file(home.root() / "work" / "notes.txt", "kept");
    for (int i = 0; i < 2; ++i) {
        auto answer = set_codex_workdir(target);
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(*answer, "Codex 工作目录 → " + target);
    }
    EXPECT_EQ(get_codex_workdir(), target);
    EXPECT_EQ(testkit::read_file(home.home() / "Documents/Codex/notes.txt"), "kept");
}

TEST(CodexWorkdir, ReadsOnlyALink) {
    testkit::TempHome home;
    fs::path link = home.home() / "Documents" / "Codex";
    EXPECT_EQ(get_codex_workdir(), std::nullopt) << "missing";
    fs::create_directories(link);
    EXPECT_EQ(get_codex_workdir(), std::nullopt) << "a real folder";
    fs::remove(link);
    fs::create_symlink("/gone/\xFF", link);
    EXPECT_EQ(get_codex_workdir(), "/gone/\uFFFD");

    shell::CommandHandlers handlers;
    bind_workdir_commands(handlers);
    auto host = std::make_shared<testkit::FakeHost>();
    auto got = shell::dispatch(handlers, "get_codex_workdir", shell::CallBody::from_json(json::Record::object()), host);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.json, "\"/gone/\uFFFD\"");
    auto refused = shell::dispatch(handlers, "set_codex_workdir", shell::CallBody::from_json({{"path", ""}}), host);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.json, R"("目录为空")");
}

TEST(CodexWorkdir, WithoutAnAbsoluteHomeNothingIsTouched) {
    testkit::TempHome home;
    for (const char* value : {"", "relative"}) {
        SCOPED_TRACE(value);
        testkit::ScopedEnv env;
        env.set("HOME", value);
        auto answer = set_codex_workdir((home.root() / "work").string());
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), "无法解析 HOME");
        EXPECT_EQ(get_codex_workdir(), std::nullopt);
    }
    EXPECT_FALSE(fs::exists(home.root() / "work"));
}
