// keyring_kit.hpp — for tests on the private gnome-keyring that tests/support/with-secret-service runs:
// the guard that keeps them off any other keyring, and locking its default collection over D-Bus as a
// desktop's screen lock would.
#pragma once

#include <gtest/gtest.h>

#include "platform/base/env.hpp"
#include "platform/base/result.hpp"

namespace quarn::testkit {

// The libsecret tests write into whatever Secret Service the session bus offers, so they run only on
// the private one that with-secret-service starts; anywhere else they skip, and fail under CI.
inline bool on_private_secret_service() {
    auto marker = env::text("QUARN_TEST_SECRET_SERVICE_BUS");
    return marker && !marker->empty() && marker == env::text("DBUS_SESSION_BUS_ADDRESS");
}

#define REQUIRE_PRIVATE_SECRET_SERVICE()                                                                         \
    do {                                                                                                         \
        if (!::quarn::testkit::on_private_secret_service()) {                                                    \
            if (::quarn::env::text("CI") == "true") FAIL() << "not run under tests/support/with-secret-service"; \
            GTEST_SKIP() << "needs tests/support/with-secret-service (a private Secret Service)";                \
        }                                                                                                        \
    } while (false)

[[nodiscard]] Result<void> lock_default_collection();
// With the password with-secret-service gave the keyring, through gnome-keyring's own interface: the
// standard Unlock would need a prompt, which the private session cannot show.
[[nodiscard]] Result<void> unlock_default_collection();

}  // namespace quarn::testkit
