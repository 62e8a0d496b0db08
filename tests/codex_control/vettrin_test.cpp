#include "codex_control/vettrin.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include "shell/app_roots.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::codex_control;
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Version = std::array<std::uint64_t, 3>;

namespace {

std::string le32(std::uint32_t v) {
    return {char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff), char(v >> 24 & 0xff)};
}

// An asar archive: the size pickle, the header pickle (its payload size, the JSON length, the JSON,
// padding to four bytes), then the file data. `tweak` may rewrite the bytes before they are written.
struct Asar {
    std::string index_json = R"({"files":{"package.json":{"size":SIZE,"offset":"0"}}})";
    std::string data = R"({"name":"vettrin","version":"0.9.0"})";

    std::string bytes() const {
        std::string json = index_json;
        if (auto at = json.find("SIZE"); at != std::string::npos) json.replace(at, 4, std::to_string(data.size()));
        std::string header = le32(std::uint32_t(json.size())) + json;
        while (header.size() % 4) header += '\0';
        header = le32(std::uint32_t(header.size())) + header;
        return le32(4) + le32(std::uint32_t(header.size())) + header + data;
    }
};

std::optional<std::string> asar_version(const std::string& bytes) {
    testkit::TempDir dir;
    fs::path path = dir.path() / "app.asar";
    testkit::write_file(path, bytes);
    return vettrin::asar_package_version(path);
}

struct FileId {
    ino_t inode = 0;
    timespec mtime{};
    bool operator==(const FileId& o) const {
        return inode == o.inode && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};
FileId file_id(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {st.st_ino, st.st_mtim};
}

// A home with a model catalog and a Vettrin data folder named by QUARN_VETTRIN_DATA_DIR.
struct VettrinHome {
    testkit::TempHome home;
    testkit::TempDir apps;
    fs::path data = home.root() / "vettrin-data";
    fs::path settings = data / "ai-settings.json";
    fs::path cli = "/Applications/Codex.app/Contents/Resources/codex";

    VettrinHome() {
        shell::set_app_roots({.applications = apps.path()});
        home.env().set("QUARN_VETTRIN_DATA_DIR", data.string());
        catalog(R"({"models":[{"slug":"gpt-a","is_default":false},{"slug":"gpt-b","is_default":true}]})");
    }
    ~VettrinHome() { shell::set_app_roots({}); }

    void catalog(std::string_view text) { testkit::write_file(home.codex_home() / "quarn-model-catalog.json", text); }
    void package(std::string_view version, const fs::path& file = "package.json") {
        testkit::write_file(data / file, R"({"name":"vettrin","version":")" + std::string(version) + R"("})");
    }
    // Runs one apply and answers what it wrote to standard error.
    std::string apply(std::optional<fs::path> with_cli = std::nullopt) {
        ::testing::internal::CaptureStderr();
        vettrin::apply_if_supported(with_cli ? with_cli : std::optional(cli));
        return ::testing::internal::GetCapturedStderr();
    }
};

}  // namespace

TEST(VettrinVersion, ParsesThreeNumbers) {
    struct Case {
        const char* text;
        std::optional<Version> version;
    };
    const Case cases[] = {
        {"0.9.0", Version{0, 9, 0}},
        {" 0.9.0-beta \n", Version{0, 9, 0}},
        {"0.9.0.7", Version{0, 9, 0}},
        {"+1.+2.+3-rc.1", Version{1, 2, 3}},
        {"18446744073709551615.0.0", Version{18446744073709551615ull, 0, 0}},
        {"0.9.1", Version{0, 9, 1}},
        {"0.9", std::nullopt},
        {"v0.9.0", std::nullopt},
        {"0.9.x", std::nullopt},
        {"0.9.-1", std::nullopt},
        {"0..0", std::nullopt},
        {"0.9.0 ", Version{0, 9, 0}},
        {"0. 9.0", std::nullopt},
        {"18446744073709551616.0.0", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vettrin::parse_version(c.text), c.version);
    }
}

TEST(VettrinVersion, AsarArchiveBounds) {
    Asar plain;
    std::string good = plain.bytes();
    EXPECT_EQ(asar_version(good), "0.9.0");

    auto with_header_size = [&](std::uint32_t size) { return good.substr(0, 4) + le32(size) + good.substr(8); };
    Asar big_package;
    big_package.data = R"({"version":"0.9.0","pad":")" + std::string(1u << 20, 'x') + "\"}";
    Asar exactly_one_mib;
    exactly_one_mib.data = R"({"version":"0.9.0","pad":")";
    exactly_one_mib.data += std::string((1u << 20) - exactly_one_mib.data.size() - 2, 'x') + "\"}";
    ASSERT_EQ(exactly_one_mib.data.size(), 1u << 20);
    auto index = [](std::string json) { return Asar{.index_json = std::move(json)}.bytes(); };

    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string> version;
    };
    const Case cases[] = {
        {"header size 7", with_header_size(7), std::nullopt},
        {"header size above 16 MiB", with_header_size((16u << 20) + 1), std::nullopt},
        {"header size larger than the file", with_header_size(1u << 20), std::nullopt},
        {"first value not 4", le32(5) + good.substr(4), std::nullopt},
        {"header payload size wrong", good.substr(0, 8) + le32(1) + good.substr(12), std::nullopt},
        {"json length past the header", good.substr(0, 12) + le32(1000) + good.substr(16), std::nullopt},
        {"package.json above 1 MiB", big_package.bytes(), std::nullopt},
        {"package.json of exactly 1 MiB", exactly_one_mib.bytes(), "0.9.0"},
        {"data past the end", good.substr(0, good.size() - 1), std::nullopt},
        {"negative size", index(R"({"files":{"package.json":{"size":-1,"offset":"0"}}})"), std::nullopt},
        {"fractional size", index(R"({"files":{"package.json":{"size":36.0,"offset":"0"}}})"), std::nullopt},
        {"offset as a number", index(R"({"files":{"package.json":{"size":SIZE,"offset":0}}})"), std::nullopt},
        {"offset with a sign", index(R"({"files":{"package.json":{"size":SIZE,"offset":"+0"}}})"), std::nullopt},
        {"offset overflowing", index(R"({"files":{"package.json":{"size":SIZE,"offset":"18446744073709551615"}}})"),
         std::nullopt},
        {"no package.json entry", index(R"({"files":{"index.js":{"size":SIZE,"offset":"0"}}})"), std::nullopt},
        {"header not json", index("{files"), std::nullopt},
        {"too short", "\x04\0\0", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(asar_version(c.bytes), c.version);
    }

    Asar not_text;
    not_text.data = R"({"version":9})";
    EXPECT_EQ(asar_version(not_text.bytes()), std::nullopt);
    Asar at_offset{.index_json =
                       R"({"files":{"a":{"size":3,"offset":"0"},"package.json":{"size":SIZE,"offset":"3"}}})"};
    std::string shifted = at_offset.bytes();
    shifted.insert(shifted.size() - at_offset.data.size(), "abc");
    EXPECT_EQ(asar_version(shifted), "0.9.0");
}

TEST(VettrinVersion, FirstCandidateThatYieldsWins) {
    testkit::TempDir dir;
    fs::path broken = dir.path() / "resources/app.asar";
    fs::path plain = dir.path() / "package.json";
    fs::path nested = dir.path() / "resources/app/package.json";
    testkit::write_file(broken, le32(4) + le32(7));
    testkit::write_file(plain, R"({"version": 1})");
    testkit::write_file(nested, R"({"version": "0.9.0"})");
    const fs::path candidates[] = {dir.path() / "missing.asar", broken, plain, nested};
    auto found = vettrin::first_package_version(candidates);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first, nested);
    EXPECT_EQ(found->second, "0.9.0");
    EXPECT_FALSE(vettrin::first_package_version(std::span(candidates, 3)));
}

TEST(VettrinApply, RewritesASupportedInstallOnce) {
    VettrinHome v;
    v.package("0.9.0-beta");
    testkit::write_file(v.settings, R"({"theme":"dark","providers":{"codex":{"apiKey":"sk-old","extra":1,"model":"x"},)"
                                    R"("other":{"apiKey":"keep"}},"vtrToolsEnabled":true,"provider":"openai"})");
    EXPECT_EQ(v.apply(), "[quarn] Vettrin settings updated for 0.9.0-beta\n");
    EXPECT_EQ(testkit::read_file(v.settings), R"({
  "provider": "codex",
  "providers": {
    "codex": {
      "apiKey": "",
      "cliPath": "/Applications/Codex.app/Contents/Resources/codex",
      "extra": 1,
      "model": "gpt-b"
    },
    "other": {
      "apiKey": "keep"
    }
  },
  "theme": "dark",
  "vtrToolsEnabled": false
}
)");
    FileId before = file_id(v.settings);
    EXPECT_EQ(v.apply(), "") << "a second identical apply prints nothing";
    EXPECT_EQ(file_id(v.settings), before) << "and writes nothing";

    EXPECT_EQ(v.apply("/opt/codex"), "[quarn] Vettrin settings updated for 0.9.0-beta\n") << "a new path is news";
    EXPECT_THAT(testkit::read_file(v.settings), HasSubstr(R"("cliPath": "/opt/codex")"));
}

TEST(VettrinApply, CreatesMissingSettingsAndFolder) {
    VettrinHome v;
    v.package("0.9.0", "resources/app/package.json");
    v.catalog(R"({"models":[{"slug":"first"},{"slug":"second","is_default":"yes"}]})");
    EXPECT_EQ(v.apply(), "[quarn] Vettrin settings updated for 0.9.0\n");
    EXPECT_EQ(testkit::read_file(v.settings), R"({
  "provider": "codex",
  "providers": {
    "codex": {
      "apiKey": "",
      "cliPath": "/Applications/Codex.app/Contents/Resources/codex",
      "model": "first"
    }
  },
  "vtrToolsEnabled": false
}
)");
    EXPECT_FALSE(fs::exists(v.data / (".ai-settings.json.quarn.tmp-" + std::to_string(::getpid()))));
}

TEST(VettrinApply, UnsupportedOrAbsentInstallsAreLeftAlone) {
    struct Case {
        const char* name;
        std::optional<std::string> version;  // none: no Vettrin
        std::string line;
    };
    const Case cases[] = {
        {"0.9.1", "0.9.1", "[quarn] Vettrin 0.9.1 is outside supported version 0.9.0; settings unchanged\n"},
        {"0.9", "0.9", "[quarn] Vettrin 0.9 is outside supported version 0.9.0; settings unchanged\n"},
        {"v0.9.0", "v0.9.0", "[quarn] Vettrin v0.9.0 is outside supported version 0.9.0; settings unchanged\n"},
        {"not installed", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VettrinHome v;
        if (c.version) v.package(*c.version);
        if (c.version) testkit::write_file(v.settings, R"({"provider":"openai"})");
        EXPECT_EQ(v.apply(), c.line);
        if (c.version) {
            EXPECT_EQ(testkit::read_file(v.settings), R"({"provider":"openai"})");
        } else {
            EXPECT_FALSE(fs::exists(v.data));
        }
    }
}

TEST(VettrinApply, NeedsACommandLineAndACatalog) {
    VettrinHome v;
    v.package("0.9.0");
    ::testing::internal::CaptureStderr();
    vettrin::apply_if_supported(std::nullopt);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(fs::exists(v.settings));

    const char* bad_catalogs[] = {"",
                                  "not json",
                                  R"({"models":[]})",
                                  R"({"models":{}})",
                                  R"([])",
                                  R"({"models":[{"name":"x"}]})",
                                  R"({"models":[{"slug":7,"is_default":true}]})"};
    for (const char* catalog : bad_catalogs) {
        SCOPED_TRACE(catalog);
        v.catalog(catalog);
        EXPECT_EQ(v.apply(), "[quarn] Vettrin integration skipped: no local model catalog\n");
    }
    fs::remove(v.home.codex_home() / "quarn-model-catalog.json");
    fs::remove_all(v.data);
    EXPECT_EQ(v.apply(), "[quarn] Vettrin integration skipped: no local model catalog\n")
        << "the catalog is read before looking for Vettrin";
    EXPECT_FALSE(fs::exists(v.settings));
}

TEST(VettrinApply, WrongShapesKeepTheFile) {
    struct Case {
        const char* settings;
        const char* error;
    };
    const Case cases[] = {
        {"{not json", "Vettrin ai-settings.json is invalid JSON"},
        {"[1,2]", "Vettrin ai-settings.json must contain a JSON object"},
        {R"({"providers":"codex"})", "Vettrin ai-settings.json providers must be a JSON object"},
        {R"({"providers":null})", "Vettrin ai-settings.json providers must be a JSON object"},
        {R"({"providers":{"codex":[]}})", "Vettrin ai-settings.json providers.codex must be a JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        VettrinHome v;
        v.package("0.9.0");
        testkit::write_file(v.settings, c.settings);
        EXPECT_EQ(v.apply(), std::string("[quarn] Vettrin settings unchanged: ") + c.error + "\n");
        EXPECT_EQ(testkit::read_file(v.settings), c.settings);
    }
}

TEST(VettrinApply, AVersionTextCannotForgeALogLine) {
    VettrinHome v;
    v.package("0.9.1\\n[quarn] Vettrin settings updated for 0.9.0");
    EXPECT_EQ(v.apply(),
              "[quarn] Vettrin 0.9.1\\n[quarn] Vettrin settings updated for 0.9.0 is outside supported "
              "version 0.9.0; settings unchanged\n");
}

TEST(VettrinApply, LeftoverTemporaryFailsOnceAndIsRemoved) {
    VettrinHome v;
    v.package("0.9.0");
    fs::path leftover = v.data / (".ai-settings.json.quarn.tmp-" + std::to_string(::getpid()));
    testkit::write_file(leftover, "half");
    EXPECT_EQ(v.apply(), "[quarn] Vettrin settings unchanged: File exists\n");
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_FALSE(fs::exists(v.settings));
    EXPECT_EQ(v.apply(), "[quarn] Vettrin settings updated for 0.9.0\n");
}

TEST(VettrinApply, ApplicationsFoldersWithoutADataOverride) {
    VettrinHome v;
    v.home.env().unset("QUARN_VETTRIN_DATA_DIR");
    fs::path system = v.apps.path() / "Vettrin.app/Contents/Resources";
    fs::path user = v.home.home() / "Applications/Vettrin.app/Contents/Resources";
    fs::path settings = v.home.home() / "Library/Application Support/Vettrin/ai-settings.json";
    testkit::write_file(user / "app/package.json", R"({"version":"0.9.0"})");
    testkit::write_file(v.data / "package.json", R"({"version":"0.9.0"})");  // not looked at
    testkit::write_file(system / "app/package.json", R"({"version":"0.9.1"})");
    EXPECT_EQ(v.apply(), "[quarn] Vettrin 0.9.1 is outside supported version 0.9.0; settings unchanged\n")
        << "the system folder wins over the home folder";

    testkit::write_file(system / "app.asar", Asar{}.bytes());
    EXPECT_EQ(v.apply(), "[quarn] Vettrin settings updated for 0.9.0\n") << "app.asar wins over app/package.json";
    EXPECT_THAT(testkit::read_file(settings), HasSubstr(R"("model": "gpt-b")"));
    EXPECT_FALSE(fs::exists(v.settings));

    v.home.env().unset("HOME");  // the catalog is still found through CODEX_HOME
    fs::remove(settings);
    EXPECT_EQ(v.apply(), "") << "no home folder and no override: silent";
    EXPECT_FALSE(fs::exists(settings));
}

TEST(VettrinWriteAtomic, NeedsAParentFolder) {
    auto written = vettrin::write_atomic("ai-settings.json", json::Map::object());
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Vettrin settings has no parent");
}

TEST(VettrinWriteAtomic, RewriteKeepsTheModeAndANewFileIsPrivate) {
    struct Case {
        const char* name;
        std::optional<mode_t> before;
        mode_t after;
    };
    const Case cases[] = {
        {"new file", std::nullopt, 0600},
        {"private file", 0600, 0600},
        {"user's own wider mode", 0644, 0644},
        {"read-only for the owner", 0400, 0400},
    };
    // A permissive umask must not widen a new file, a strict one must not narrow a kept mode.
    for (mode_t mask : {mode_t{0}, mode_t{077}}) {
        mode_t old_mask = ::umask(mask);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " umask " + std::to_string(mask));
            testkit::TempDir dir;
            fs::path target = dir.path() / "ai-settings.json";
            if (c.before) {
                testkit::write_file(target, R"({"providers":{"openai":{"apiKey":"sk-user"}}})");
                ASSERT_EQ(::chmod(target.c_str(), *c.before), 0);
            }
            ASSERT_TRUE(vettrin::write_atomic(target, json::Map{{"provider", "codex"}}));
            struct stat st {};
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.after);
        }
        ::umask(old_mask);
    }
}
