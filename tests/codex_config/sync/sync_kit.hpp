// sync_kit.hpp — a signed-in account with a scripted admin server and a Codex home, for the ensure and
// resync flows.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "account/admin_kit.hpp"
#include "platform/base/json.hpp"

namespace quarn::testkit {

inline constexpr const char* me_config_path = "/api/v1/me/config";
inline constexpr const char* me_policy_path = "/api/v1/me/policy";

struct GatewayConfig {
    std::string token = "gw-token-1";
    std::string base_url = "https://gateway.example/v1";
    std::vector<std::string> models = {"gpt-5-codex", "gpt-5-mini"};
    std::optional<std::string> workspace_id{};

    std::string body() const {
        json::Map value{{"token", token}, {"base_url", base_url}, {"models", models}};
        if (workspace_id) value["workspace_id"] = *workspace_id;
        return json::dump(value);
    }
};

// A policy reply that forces the organisation channel (an enterprise workspace).
inline std::string forcing_policy(const std::optional<std::string>& workspace_id = std::nullopt) {
    json::Map value{{"workspace_type", "enterprise"}, {"policy", json::Map::object()}};
    if (workspace_id) value["workspace_id"] = *workspace_id;
    return json::dump(value);
}

struct SyncWorld : AdminWorld {
    SyncWorld() {
        sign_in("at-1", "rt-1");
        admin.on("GET", me_config_path, Reply::json(GatewayConfig{}.body()));
    }
    ~SyncWorld() { (void)wait_for_started_threads(std::chrono::seconds(30)); }

    std::string base() const { return admin.origin(); }
    std::filesystem::path config_toml() const { return home.codex_home() / "config.toml"; }
    std::filesystem::path catalog() const { return home.codex_home() / "quarn-model-catalog.json"; }
    std::filesystem::path auth_json() const { return home.codex_home() / "auth.json"; }
    std::filesystem::path handoff() const { return home.home() / ".quarn" / "handoff"; }

    void write_handoff() const { write_file(handoff(), "quarn cleanup handoff\n"); }

    // Earlier state of the three files a write replaces, as a user's Codex home could hold it.
    void seed_codex_home() const {
        write_file(config_toml(), "model = \"o3\"\n# the user's own note\n");
        write_file(catalog(), "{\"models\":[]}");
        write_file(auth_json(), R"({"tokens":{"id_token":"user-login"}})");
    }

    // Each of the three files' bytes, none for a missing one.
    std::map<std::string, std::optional<std::string>> codex_files() const {
        std::map<std::string, std::optional<std::string>> files;
        for (const auto& path : {config_toml(), catalog(), auth_json()})
            files[path.filename().string()] =
                std::filesystem::exists(path) ? std::optional(read_file(path)) : std::nullopt;
        return files;
    }

    // Replaces what the configuration route answers: these replies in turn, the last one repeating.
    void serve_config(const std::vector<Reply>& replies) {
        admin.on("GET", me_config_path, Handler());
        for (const auto& reply : replies) admin.on("GET", me_config_path, reply);
    }

    std::size_t config_requests() const { return admin.requests_to(me_config_path).size(); }
};

}  // namespace quarn::testkit
