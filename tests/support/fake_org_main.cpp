// quarn-fake-org: the loopback organisation of fake_org.hpp as a program, for scripts/demo. Prints where
// it listens and how to sign in, then serves until it is interrupted. Development tooling, never shipped.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "support/fake_org.hpp"

int main(int argc, char** argv) {
    int port = argc > 1 ? std::atoi(argv[1]) : 0;
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // Blocked before the servers' threads start, so only sigwait below sees them.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    try {
        quarn::testkit::FakeOrg org(port);
        std::printf("admin %s\ngateway %s\npaste-token %s\nemail-code %s\n", org.admin_origin().c_str(),
                    org.gateway_base_url().c_str(), quarn::testkit::FakeOrg::paste_token().c_str(),
                    quarn::testkit::FakeOrg::email_code);
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stop, &signal);
        std::printf("model calls with the gateway token: %zu\n", org.authorised_model_calls());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarn-fake-org: %s\n", e.what());
        return 1;
    }
    return 0;
}
