#include "codex_config/model_catalog.hpp"

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include <gmock/gmock.h>

#include "codex_config/catalog_entry.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::codex_config;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

namespace {

json::Map read_catalog(const fs::path& path) {
    auto parsed = json::parse_strict(testkit::read_file(path));
    EXPECT_TRUE(parsed) << parsed.error();
    return parsed ? *parsed : json::Map();
}

std::vector<std::string> folder_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

// Lowers the file size limit so the next write past `bytes` fails with EFBIG, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_old_handler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        ::signal(SIGXFSZ, m_old_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    sighandler_t m_old_handler{};
};

}  // namespace

TEST(ModelCatalog, OneEntryHoldsEveryKeyInSortedOrder) {
    const char* expected = R"({
  "apply_patch_tool_type": "freeform",
  "auto_compact_token_limit": 320000,
  "availability_nux": null,
  "available_in_plans": [
    "free",
    "plus",
    "pro",
    "team",
    "business",
    "enterprise"
  ],
  "base_instructions": "You are a coding agent running in Codex via quarn.",
  "context_window": 400000,
  "default_reasoning_level": "high",
  "default_reasoning_summary": "none",
  "default_verbosity": "low",
  "description": "gpt-5.5 via quarn gateway.",
  "display_name": "GPT-5.5",
  "experimental_supported_tools": [],
  "input_modalities": [
    "text",
    "image"
  ],
  "is_default": true,
  "max_context_window": 400000,
  "minimal_client_version": "0.153.4",
  "model_messages": {
    "instructions_template": "You are Codex running on {model_name} via quarn. Be a helpful, direct coding collaborator.",
    "instructions_variables": {
      "model_name": "GPT-5.5"
    }
  },
  "prefer_websockets": false,
  "priority": 1000,
  "reasoning_summary_format": "none",
  "shell_type": "shell_command",
  "slug": "gpt-5.5",
  "support_verbosity": false,
  "supported_in_api": true,
  "supported_reasoning_levels": [
    {
      "description": "Minimal reasoning",
      "effort": "minimal"
    },
    {
      "description": "Reasoning level",
      "effort": "turbo"
    }
  ],
  "supports_image_detail_original": true,
  "supports_parallel_tool_calls": true,
  "supports_reasoning_summaries": false,
  "supports_search_tool": true,
  "truncation_policy": {
    "limit": 64000,
    "mode": "tokens"
  },
  "upgrade": null,
  "visibility": "list",
  "web_search_tool_type": "text_and_image"
})";
    EXPECT_EQ(json::dump_pretty(catalog_entry("gpt-5.5", true, {"minimal", "turbo"}), 2), expected);
}

TEST(ModelCatalog, DisplayNameIsTheFullUpperCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"gpt-5.5", "GPT-5.5"}, {"straße-ǆ", "STRASSE-Ǆ"}, {"ﬁne", "FINE"}, {"", ""}};
    for (const auto& [id, upper] : cases) {
        EXPECT_EQ(model_display_name(id), upper);
        json::Map entry = catalog_entry(id, false, {});
        EXPECT_EQ(entry["display_name"], upper);
        EXPECT_EQ(entry["model_messages"]["instructions_variables"]["model_name"], upper);
        EXPECT_EQ(entry["description"], std::string(id) + " via quarn gateway.");
    }
}

TEST(ModelCatalog, WritesNormalisedModelsWithTheirDefaultAndLevels) {
    testkit::TempHome home;
    fs::path codex = home.root() / "fresh" / "codex";  // missing folders are created
    home.env().set("CODEX_HOME", codex.string());
    const LevelMap levels = {{"gpt-5-2", {"minimal", "low"}}, {"gpt-6-sol", {}}};
    auto written = write_catalog({"gpt-5-2", "gpt-5.2", "gpt-6-sol", "gpt-5-"}, levels);
    ASSERT_TRUE(written) << written.error();
    EXPECT_THAT(written->models, ElementsAre("gpt-5.2", "gpt-6-sol", "gpt-5-"));
    EXPECT_EQ(written->path, codex / "quarn-model-catalog.json");
    EXPECT_THAT(folder_names(codex), ElementsAre("quarn-model-catalog.json"));

    std::string bytes = testkit::read_file(written->path);
    EXPECT_FALSE(bytes.ends_with('\n'));
    EXPECT_EQ(bytes, catalog_text(written->models, levels));
    json::Map catalog = read_catalog(written->path);
    ASSERT_EQ(catalog.size(), 1u);
    const json::Map& models = catalog["models"];
    ASSERT_EQ(models.size(), 3u);
    EXPECT_EQ(models[0]["slug"], "gpt-5.2");
    EXPECT_EQ(models[0]["supported_reasoning_levels"], reasoning_level_entries({"minimal", "low"}));
    EXPECT_EQ(models[0]["default_reasoning_level"], "high");
    EXPECT_EQ(models[1]["supported_reasoning_levels"], reasoning_level_entries({"low", "medium", "high", "xhigh"}));
    std::vector<bool> defaults;
    for (const auto& model : models) defaults.push_back(model["is_default"].get<bool>());
    EXPECT_THAT(defaults, ElementsAre(false, true, false));
}

TEST(ModelCatalog, WithoutAPreferredModelTheFirstIsDefault) {
    testkit::TempHome home;
    auto written = write_catalog({"gpt-5", "gpt-4-1"}, {});
    ASSERT_TRUE(written) << written.error();
    json::Map catalog = read_catalog(written->path);
    EXPECT_EQ(catalog["models"][0]["is_default"], true);
    EXPECT_EQ(catalog["models"][1]["is_default"], false);
    EXPECT_EQ(catalog["models"][1]["slug"], "gpt-4-1");
}

TEST(ModelCatalog, RefusalsAndFailuresKeepTheCatalogThatWasThere) {
    testkit::TempHome home;
    fs::path target = home.codex_home() / "quarn-model-catalog.json";
    const std::string old_bytes = "{\"models\": [{\"slug\": \"old\"}]}\r\n";
    testkit::write_file(target, old_bytes);

    auto empty = write_catalog({}, {});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "模型列表为空，跳过写入 catalog（保留既有有效配置，避免 Codex 启动报错）");
    EXPECT_EQ(testkit::read_file(target), old_bytes);

    {
        FileSizeLimit limit(64);
        auto failed = write_catalog({"gpt-6-sol", "gpt-5.5"}, {});
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), std::error_code(EFBIG, std::generic_category()).message());
    }
    EXPECT_EQ(testkit::read_file(target), old_bytes);
    EXPECT_THAT(folder_names(home.codex_home()), ElementsAre("quarn-model-catalog.json"));

    home.env().unset("CODEX_HOME");
    home.env().unset("HOME");
    auto homeless = write_catalog({"gpt-6-sol"}, {});
    ASSERT_FALSE(homeless);
    EXPECT_EQ(homeless.error(), "无法解析 HOME");
}

TEST(ModelCatalog, ANewCatalogIsWorldReadableAndAReplacedOneKeepsItsMode) {
    testkit::TempHome home;
    auto written = write_catalog({"gpt-6-sol"}, {});
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(fs::status(written->path).permissions(), fs::perms(0644));
    fs::permissions(written->path, fs::perms(0600));
    ASSERT_TRUE(write_catalog({"gpt-5.5"}, {}));
    EXPECT_EQ(fs::status(written->path).permissions(), fs::perms(0600));
    EXPECT_THAT(folder_names(home.codex_home()), ElementsAre("quarn-model-catalog.json"));
}

TEST(ModelCatalog, AFolderInTheWayIsReportedWithThePlatformText) {
    testkit::TempHome home;
    fs::path blocker = home.root() / "file";
    testkit::write_file(blocker, "x");
    home.env().set("CODEX_HOME", (blocker / "codex").string());
    auto written = write_catalog({"gpt-6-sol"}, {});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), std::error_code(ENOTDIR, std::generic_category()).message());
    EXPECT_EQ(testkit::read_file(blocker), "x");
}
