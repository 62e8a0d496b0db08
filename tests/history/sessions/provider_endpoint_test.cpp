#include "history/sessions/provider_endpoint.hpp"

#include <gtest/gtest.h>

#include "build_settings.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::history;

TEST(ProviderFromPayload, FirstPresentKeyDecides) {
    struct Case {
        const char* name;
        json::Map in;
        std::optional<std::string> out;
    };
    const Case cases[] = {
        {"model_provider", {{"model_provider", "openai"}}, "openai"},
        {"model_provider_id", {{"model_provider_id", "fake"}}, "fake"},
        {"thread settings", {{"thread_settings", {{"model_provider_id", "quarn"}}}}, "quarn"},
        {"null model_provider hides the id",
         {{"model_provider", nullptr}, {"model_provider_id", "fake"}},
         std::nullopt},
        {"trimmed and lower-cased", {{"model_provider", "  OpenAI \u3000"}}, "openai"},
        {"64 characters", {{"model_provider", std::string(64, 'p')}}, std::string(64, 'p')},
        {"65 characters", {{"model_provider", std::string(65, 'p')}}, std::nullopt},
        {"inner space", {{"model_provider", "my provider"}}, std::nullopt},
        {"non-ASCII letter", {{"model_provider", "prövider"}}, std::nullopt},
        {"white space only", {{"model_provider", " \t "}}, std::nullopt},
        {"dots, dashes, underscores", {{"model_provider", "a.b-c_d"}}, "a.b-c_d"},
        {"none", {{"model", "x"}}, std::nullopt},
        {"not an object", "openai", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(provider_from_payload(c.in), c.out);
    }
}

TEST(EndpointFromPayload, FirstUsableAddressWins) {
    EXPECT_EQ(endpoint_from_payload({{"base_url", "not a url"}, {"endpoint", "https://gw.example/v1?key=1"}}),
              "https://gw.example/v1");
    EXPECT_EQ(endpoint_from_payload({{"base_url", 5}, {"api_base", "http://u:p@127.0.0.1:8/v1"}}),
              "http://127.0.0.1:8/v1");
    EXPECT_EQ(endpoint_from_payload({{"provider_url", "https://bad_host/v1"}}), std::nullopt);
    EXPECT_EQ(endpoint_from_payload({}), std::nullopt);
}

TEST(EndpointForProvider, ManagedProviderReadsConfigOrFallsBack) {
    testkit::TempHome home;
    const std::string fallback(build_settings::default_gateway_base_url);
    const std::string openai(build_settings::openai_api_base_url);
    auto config = home.codex_home() / "config.toml";

    EXPECT_EQ(endpoint_for_provider("quarn", std::nullopt), fallback);  // no config.toml
    testkit::write_file(config, "[model_providers.quarn\nbase_url = ");
    EXPECT_EQ(endpoint_for_provider("quarn", std::nullopt), fallback);
    testkit::write_file(config, "[model_providers.quarn]\nbase_url = 7\n");
    EXPECT_EQ(endpoint_for_provider("quarn", std::nullopt), fallback);
    testkit::write_file(config,
                        "openai_base_url = \"https://proxy.example/v1?x=1\"\n[model_providers.quarn]\n"
                        "base_url = \"https://gw.corp.example/v1?token=abc\"\n");
    EXPECT_EQ(endpoint_for_provider("quarn", std::nullopt), "https://gw.corp.example/v1");
    EXPECT_EQ(endpoint_for_provider("openai", std::nullopt), "https://proxy.example/v1");
    EXPECT_EQ(endpoint_for_provider("quarn", "https://known.example/v1"), "https://known.example/v1");
    EXPECT_EQ(endpoint_for_provider("OpenAI", std::nullopt), std::nullopt);
    EXPECT_EQ(endpoint_for_provider("fake", std::nullopt), std::nullopt);
    EXPECT_EQ(endpoint_for_provider(std::nullopt, std::nullopt), std::nullopt);

    testkit::write_file(config, "model = \"m\"\n");
    EXPECT_EQ(endpoint_for_provider("openai", std::nullopt), openai);
    EXPECT_EQ(endpoint_for_provider("quarn", std::nullopt), fallback);
}
