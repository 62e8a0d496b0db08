// The pinned Codex CLI reads the catalog we write for a gateway configuration and offers its models,
// default and reasoning levels as they are, in a network namespace of its own.
#include <gmock/gmock.h>

#include "account/me_config.hpp"
#include "codex_config/model_catalog.hpp"
#include "codex_config/toml_str.hpp"
#include "support/codex_cli.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using ::testing::ElementsAre;

namespace {

// The part of a model entry that the test compares. The defaulted comparison covers all four
// fields, and the efforts must also agree in order.
struct OfferedModel {
    std::string id;
    std::string display_name;
    std::vector<std::string> efforts;
    std::string default_effort;

    bool operator==(const OfferedModel&) const = default;
    // Lets a failed match show readable models instead of raw bytes.
    friend std::ostream& operator<<(std::ostream& out, const OfferedModel& model) {
        out << model.id << " " << model.display_name << " [";
        for (const auto& effort : model.efforts) out << effort << " ";
        return out << "] " << model.default_effort;
    }
};

// A missing key turns into an empty string or list, so an incomplete answer shows up as a mismatch
// in the comparison and not as an exception.
std::vector<OfferedModel> offered_models(const json::Map& list) {
    std::vector<OfferedModel> models;
    for (const auto& model : list.value("data", json::Map::array())) {
        std::vector<std::string> efforts;
        for (const auto& level : model.value("supportedReasoningEfforts", json::Map::array()))
            efforts.push_back(level.value("reasoningEffort", ""));
        // Filled by position, so the order here must follow the declaration of OfferedModel.
        models.push_back({model.value("id", ""), model.value("displayName", ""), std::move(efforts),
                          model.value("defaultReasoningEffort", "")});
    }
    return models;
}

}  // namespace

TEST(CatalogCodex, CodexOffersTheCatalogsModels) {
    ASSERT_TRUE(std::filesystem::exists(testkit::codex_binary())) << "run scripts/setup: " << testkit::codex_binary();
    // Comes before the Codex process is started, so that it runs inside the namespace.
    ASSERT_TRUE(testkit::enter_private_network());
    testkit::TempHome home;

    account::MeConfig config;
    config.token = "gw-token";
    // No gateway is started in this test; the address only completes the configuration.
    config.base_url = "http://127.0.0.1:9";
    // "gpt-5-2" and "gpt-5.2" are two spellings of one model: five names go in, and four models
    // are expected out, in the order of this list.
    config.models = {"gpt-5-2", "gpt-5.2", "gpt-5.5", "gpt-6-sol", "gpt-6-luna"};
    // The levels given under "gpt-5-2" have to reach the entry offered as gpt-5.2. The empty list
    // for gpt-6-luna counts like no list at all, so it gets the four default levels, as do the
    // models not mentioned here.
    config.supported_reasoning_levels = {{"gpt-5-2", {"minimal", "low"}}, {"gpt-6-luna", {}}};
    auto written = codex_config::write_catalog(config.models, config.supported_reasoning_levels);
    ASSERT_TRUE(written) << written.error();
    // The root keys have to stand before the provider's table header, because TOML would otherwise
    // read them as part of that table. toml_str quotes the values that are not fixed text.
    testkit::write_file(
        home.codex_home() / "config.toml",
        "model = \"gpt-6-sol\"\nmodel_provider = \"quarn\"\nmodel_catalog_json = " +
            codex_config::toml_str(written->path.string()) +
            "\n\n[model_providers.quarn]\nname = \"quarn\"\nbase_url = " +
            codex_config::toml_str(config.base_url + "/v1") +
            "\nwire_api = \"responses\"\nexperimental_bearer_token = " + codex_config::toml_str(config.token) + "\n");

    // Started only now, when both the catalog and the config.toml that points to it are in place.
    testkit::CodexAppServer codex(home);
    auto list = codex.request("model/list", json::Map::object());
    ASSERT_TRUE(list) << list.error();
    // Codex marks the first model of the list as its default whatever the catalog says, so the
    // default flag is left to the catalog's own tests.
    const std::vector<std::string> defaults = {"low", "medium", "high", "xhigh"};
    // ElementsAre checks number and order as well as content. Codex's error output is attached to
    // explain a list that came back short or empty.
    EXPECT_THAT(offered_models(*list), ElementsAre(OfferedModel{"gpt-5.2", "GPT-5.2", {"minimal", "low"}, "high"},
                                                   OfferedModel{"gpt-5.5", "GPT-5.5", defaults, "high"},
                                                   OfferedModel{"gpt-6-sol", "GPT-6-SOL", defaults, "high"},
                                                   OfferedModel{"gpt-6-luna", "GPT-6-LUNA", defaults, "high"}))
        << codex.error_output();
}
