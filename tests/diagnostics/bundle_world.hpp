// bundle_world.hpp — a signed-in account with scripted admin server and gateway (the self-test's
// world), the macOS tools as stand-ins, and the gateway and download hosts served on port 443 of a
// private network with a test CA.
#pragma once

#include <stdexcept>
#include <string>

#include "codex_control/codex_status.hpp"
#include "diagnostics/bundle.hpp"
#include "diagnostics/gateway/selftest_world.hpp"
#include "support/codex_cli.hpp"
#include "support/stand_ins.hpp"

namespace quarn::testkit {

// First, so that every server of the world listens inside the private network.
struct PrivateNetwork {
    PrivateNetwork() {
        if (auto entered = enter_private_network(); !entered) throw std::runtime_error(entered.message());
    }
};

struct BundleWorld : PrivateNetwork, SelftestWorld {
    StandIns tools;
    TempDir cert_dir;
    TestCertificates certs = TestCertificates::create(cert_dir.path());
    FakeHttpServer probe_server{certs, FixedPort{443}};
    history::NetworkProbes probes{.gateway_host = "localhost", .download_host = "127.0.0.1", .ca_file = certs.ca_file};

    BundleWorld() {
        tools.add("sw_vers", "[ \"$1\" = -productVersion ] && printf ' 14.6.1\\n'");
        tools.add("scutil", "exit 1");
        for (auto name : {"defaults", "which", "pgrep"}) tools.add(name, "exit 1");
        *codex_control::CODEX_INSTALL_CACHE.lock().guard = codex_control::InstallFacts{true, "26.1.0"};
        probe_server.on("GET", "/v1/models", Reply::json(R"({"data":[]})"));
    }
    ~BundleWorld() { *codex_control::CODEX_INSTALL_CACHE.lock().guard = std::nullopt; }

    void log_activity(const std::string& lines) { write_file(home.codex_home() / shell::activity_file_name, lines); }
    std::string bundle(const std::string& lang) { return history::build_diagnostic_bundle(admin_origin, lang, probes); }
};

}  // namespace quarn::testkit
