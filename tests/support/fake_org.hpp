// fake_org.hpp — an organisation of its own on loopback for the app end to end and scripts/demo (never
// shipped): an admin server that signs one user in and knows two workspaces, and a model gateway that
// answers Codex's Responses requests when they carry the gateway token the admin server handed out.
#pragma once

#include <string>

#include "support/fake_http_server.hpp"

namespace quarn::testkit {

class FakeOrg {
public:
    // The address the app's page was built with, or 0 for any free port.
    explicit FakeOrg(int admin_port = 0);

    static constexpr const char* access_token = "org-demo-access-4f1c2b";
    static constexpr const char* refresh_token = "org-demo-refresh-9a7e31";
    static constexpr const char* gateway_token = "sk-org-demo-gateway-7d2c5e";
    static constexpr const char* email = "ada@demo.quarn.test";
    // The e-mail code that the admin server accepts for any address.
    static constexpr const char* email_code = "1234";
    static constexpr const char* team_workspace = "7e1d0c2a-5b3f-4c8e-9a61-2f4d8b0c1e37";
    static constexpr const char* personal_workspace = "3c9b1f60-8d2e-4a7b-b5c4-6e0f1a2d9b84";
    // What the gateway's model says to every prompt.
    static constexpr const char* gateway_reply = "Hello from the demo gateway.";

    // The text for the sign-in screen's paste area: the token pair as base64url JSON.
    static std::string paste_token();

    FakeAdminServer& admin() { return m_admin; }
    FakeGateway& gateway() { return m_gateway; }
    std::string admin_origin() const { return m_admin.origin(); }
    std::string gateway_base_url() const { return m_gateway.origin() + "/v1"; }
    // Responses requests that carried the gateway token as their bearer.
    std::size_t authorised_model_calls() const;

private:
    FakeAdminServer m_admin;
    FakeGateway m_gateway;
};

}  // namespace quarn::testkit
