// selftest_world.hpp — a signed-in account with a scripted admin server, a scripted gateway and a Codex
// home, for runs of the connection self-test. The planted secrets must never surface in a step.
#pragma once

#include <string>
#include <vector>

#include "../../account/admin_kit.hpp"
#include "diagnostics/gateway/selftest.hpp"
#include "support/fake_http_server.hpp"

namespace quarn::testkit {

inline constexpr const char* planted_access = "acc-secret-5f1e9a";
inline constexpr const char* planted_refresh = "ref-secret-77c2d0";
inline constexpr const char* planted_gateway_token = "gw-secret-0b94e1";
inline constexpr const char* planted_proxy_password = "proxy-pass-3a8c";
inline constexpr const char* me_config_path = "/api/v1/me/config";

inline std::string managed_config_toml(const std::string& base_url, const std::string& wire = "responses",
                                       const std::string& extra = "") {
    return "model = \"gpt-5.5\"\n" + extra +
           "model_provider = \"quarn\"\n# >>> quarn managed (provider) >>>\n"
           "[model_providers.quarn]\nname = \"quarn\"\nbase_url = \"" +
           base_url + "\"\nwire_api = \"" + wire + "\"\nexperimental_bearer_token = \"" + planted_gateway_token +
           "\"\n# <<< quarn managed (provider) <<<\n";
}

struct SelftestWorld : AdminWorld {
    FakeGateway gateway;
    std::string admin_origin = admin.origin();

    SelftestWorld() {
        for (auto name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy",
                          "NO_PROXY", "no_proxy"})
            home.env().unset(name);
        sign_in(planted_access, planted_refresh);
    }

    std::string me_config_body(const std::string& base_url, const std::vector<std::string>& models,
                               const std::string& workspace_member = "") const {
        std::string list;
        for (const auto& m : models) list += (list.empty() ? "\"" : ",\"") + m + "\"";
        return std::string("{\"token\":\"") + planted_gateway_token + "\",\"base_url\":\"" + base_url +
               "\",\"models\":[" + list + "]" + workspace_member + "}";
    }
    // The admin server hands out this gateway; config.toml points Codex at it. A reply a test scripts for
    // one of these routes before calling this answers first.
    void standard_gateway(const std::vector<std::string>& models = {"gpt-5.5"}) {
        admin.on("GET", me_config_path, Reply::json(me_config_body(gateway.url("/v1"), models)));
        gateway_only();
    }
    // The gateway and config.toml, the admin server left to the test.
    void gateway_only() {
        write_file(home.codex_home() / "config.toml", managed_config_toml(gateway.url("/v1")));
        gateway.on("GET", "/v1/models", Reply::json(R"({"data":[{"id":"gpt-5.5"}]})"));
        gateway.stream(
            "POST", "/v1/responses",
            {{"response.created",
              R"({"type":"response.created","response":{"id":"resp_1","status":"in_progress","metadata":{"provider":"azure"}}})"},
             {"response.output_item.added", R"({"type":"response.output_item.added","item":{"id":"msg_1"}})"},
             {"", "[DONE]"}});
    }
    std::vector<history::SelftestStep> run(const std::string& lang) {
        return history::run_gateway_selftest(admin_origin, lang);
    }
};

}  // namespace quarn::testkit
