// The bundle's sections from gathered values: which config.toml lines are kept, and the self-test lines.
#include "diagnostics/bundle_sections.hpp"

#include <gmock/gmock.h>

using namespace quarn;
using namespace quarn::history;

TEST(BundleConfigSection, WhichLinesAreKept) {
    struct Case {
        const char* name;
        std::string toml;
        std::string kept;
    };
    const Case cases[] = {
        {"model needs the space before the equals sign", "model=\"a\"\nmodel = \"b\"\n", "model = \"b\"\n"},
        {"provider lines of any shape, not the table header",
         "[model_providers.quarn]\nmodel_provider = \"quarn\"\nmodel_providers.x.name = \"x\"\n",
         "model_provider = \"quarn\"\nmodel_providers.x.name = \"x\"\n"},
        {"trimmed, CR dropped, no line feed at the end",
         "\tmodel_reasoning_effort = \"high\"  \r\n   base_url = \"https://gw.example/v1\"",
         "model_reasoning_effort = \"high\"\nbase_url = \"https://gw.example/v1\"\n"},
        {"the bearer-token line in any indentation",
         "    experimental_bearer_token = \"abc\"\nexperimental_bearer_token=\"abc\"\n",
         "experimental_bearer_token = [redacted]\nexperimental_bearer_token = [redacted]\n"},
        {"case and comments count", "Model = \"a\"\n# model = \"b\"\nBASE_URL = \"c\"\nname = \"d\"\n", ""},
        {"an empty file", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(config_section(c.toml, true), c.kept);
    }
    EXPECT_EQ(config_section(std::nullopt, true), "failed to read config.toml\n");
    EXPECT_EQ(config_section(std::nullopt, false), "读取 config.toml 失败\n");
}

TEST(BundleSelftestSection, OneLinePerStep) {
    const std::string long_detail(310, 'd');
    EXPECT_EQ(selftest_section({{"passed", true, 200, "fine"},
                                {"failed", false, std::nullopt, "no status\nsecond line"},
                                {"long", false, 502, long_detail}}),
              "OK   passed [HTTP 200]: fine\n"
              "FAIL failed: no status second line\n"
              "FAIL long [HTTP 502]: " +
                  std::string(300, 'd') + "…(截断)\n");
    EXPECT_EQ(selftest_section({}), "");
}
