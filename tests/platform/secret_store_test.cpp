// The secret store contract, run against MemorySecretStore and against the libsecret store on the
// private Secret Service of tests/support/with-secret-service, plus what only the real store can show:
// the items `secret-tool` sees and the failures when no Secret Service answers.
#include "platform/secret_store.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/env.hpp"
#include "platform/process.hpp"
#include "support/memory_secret_store.hpp"
#include "support/temp_home.hpp"

using namespace quarn;

namespace {

// The libsecret tests write into whatever Secret Service the session bus offers, so they run only on
// the private one that with-secret-service starts; anywhere else they skip, and fail under CI.
bool on_private_secret_service() {
    auto marker = env::text("QUARN_TEST_SECRET_SERVICE_BUS");
    return marker && !marker->empty() && marker == env::text("DBUS_SESSION_BUS_ADDRESS");
}

#define REQUIRE_PRIVATE_SECRET_SERVICE()                                                                \
    do {                                                                                                \
        if (!on_private_secret_service()) {                                                             \
            if (env::text("CI") == "true") FAIL() << "not run under tests/support/with-secret-service"; \
            GTEST_SKIP() << "needs tests/support/with-secret-service (a private Secret Service)";       \
        }                                                                                               \
    } while (false)

struct StoreKind {
    const char* name = "";
    std::function<std::unique_ptr<SecretStore>()> make{};
    bool real = false;
};

void PrintTo(const StoreKind& kind, std::ostream* out) {
    *out << kind.name;
}

class SecretStoreContract : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        if (GetParam().real) REQUIRE_PRIVATE_SECRET_SERVICE();
        store = GetParam().make();
    }

    std::optional<std::string> get(std::string_view account) {
        auto value = store->get(account);
        EXPECT_TRUE(value.has_value()) << value.error();
        return value ? *value : std::nullopt;
    }

    std::unique_ptr<SecretStore> store;
};

TEST_P(SecretStoreContract, SetGetOverwriteDeleteRoundTrip) {
    EXPECT_EQ(get("access_token"), std::nullopt);
    ASSERT_TRUE(store->remove("access_token")) << "deleting a missing item is success";

    ASSERT_TRUE(store->set("access_token", "first"));
    EXPECT_EQ(get("access_token"), "first");
    ASSERT_TRUE(store->set("access_token", "second"));
    EXPECT_EQ(get("access_token"), "second");

    ASSERT_TRUE(store->remove("access_token"));
    EXPECT_EQ(get("access_token"), std::nullopt);
    ASSERT_TRUE(store->remove("access_token"));
}

TEST_P(SecretStoreContract, KeepsValuesByteForByte) {
    const std::string values[] = {
        "令牌 ü 🔑",
        "",
        "two\nlines\tand \"quotes\" \\",
        std::string("nul\0inside", 10),
        std::string(64 * 1024, 'x') + "end",
    };
    for (const auto& value : values) {
        SCOPED_TRACE(value.substr(0, 20));
        ASSERT_TRUE(store->set("byok_channels", value));
        EXPECT_EQ(get("byok_channels"), value);
    }
}

TEST_P(SecretStoreContract, AccountsAreIndependent) {
    ASSERT_TRUE(store->set("access_token", "a"));
    ASSERT_TRUE(store->set("refresh_token", "r"));
    ASSERT_TRUE(store->set("Access_Token", "other case"));
    ASSERT_TRUE(store->set("设备", "non-ASCII account"));

    ASSERT_TRUE(store->remove("access_token"));
    EXPECT_EQ(get("access_token"), std::nullopt);
    EXPECT_EQ(get("refresh_token"), "r");
    EXPECT_EQ(get("Access_Token"), "other case");
    EXPECT_EQ(get("设备"), "non-ASCII account");
}

INSTANTIATE_TEST_SUITE_P(Stores, SecretStoreContract,
                         ::testing::Values(StoreKind{"memory",
                                                     [] { return std::make_unique<testkit::MemorySecretStore>(); }},
                                           StoreKind{"libsecret", [] { return make_system_secret_store(); }, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MemorySecretStore, FailsOnTheChosenAccountOnly) {
    testkit::MemorySecretStore store;
    ASSERT_TRUE(store.set("access_token", "kept"));
    store.fail_on("access_token", "keychain locked");

    auto read = store.get("access_token");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "keychain locked");
    EXPECT_EQ(store.set("access_token", "new").error(), "keychain locked");
    EXPECT_EQ(store.remove("access_token").error(), "keychain locked");
    EXPECT_EQ(store.peek("access_token"), "kept");
    EXPECT_TRUE(store.set("refresh_token", "r"));

    store.clear_failure("access_token");
    EXPECT_EQ(store.get("access_token").value(), "kept");
}

class LibsecretStore : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_PRIVATE_SECRET_SERVICE(); }

    static process::Output secret_tool(std::vector<std::string> args, std::optional<std::string> input = {}) {
        args.insert(args.begin(), "secret-tool");
        auto output = process::run({.argv = args, .stdin_data = std::move(input), .timeout = std::chrono::seconds(30)});
        EXPECT_TRUE(output) << output.error();
        return output ? *output : process::Output{};
    }

    // How many items secret-tool finds for the service and account (each is listed as "[/path]").
    static int items_for(const std::string& service, const std::string& account) {
        auto output = secret_tool({"search", "--all", "service", service, "account", account});
        int count = 0;
        for (std::size_t at = 0; (at = output.out.find("\n[/", at)) != std::string::npos; ++at) ++count;
        if (output.out.starts_with("[/")) ++count;
        return count;
    }

    std::unique_ptr<SecretStore> store = make_system_secret_store();
};

TEST_F(LibsecretStore, SharesItemsWithSecretTool) {
    ASSERT_TRUE(secret_tool({"store", "--label=by hand", "service", "ai.quarn.app", "account", "device_id"}, "d1 设备")
                    .success());
    EXPECT_EQ(store->get("device_id").value(), "d1 设备");

    ASSERT_TRUE(store->set("device_id", "d2"));
    EXPECT_EQ(secret_tool({"lookup", "service", "ai.quarn.app", "account", "device_id"}).out, "d2");
    EXPECT_EQ(items_for("ai.quarn.app", "device_id"), 1) << "the write replaced the item instead of adding one";

    ASSERT_TRUE(
        secret_tool({"store", "--label=again", "service", "ai.quarn.app", "account", "device_id"}, "d3").success());
    EXPECT_EQ(items_for("ai.quarn.app", "device_id"), 1);
    EXPECT_EQ(store->get("device_id").value(), "d3");

    ASSERT_TRUE(store->remove("device_id"));
    EXPECT_EQ(secret_tool({"lookup", "service", "ai.quarn.app", "account", "device_id"}).exit_code, 1);
}

TEST_F(LibsecretStore, StaysWithinItsService) {
    ASSERT_TRUE(secret_tool({"store", "--label=other app", "service", "other.app", "account", "access_token"}, "theirs")
                    .success());
    EXPECT_EQ(store->get("access_token").value(), std::nullopt);
    ASSERT_TRUE(store->set("access_token", "ours"));
    ASSERT_TRUE(store->remove("access_token"));
    EXPECT_EQ(secret_tool({"lookup", "service", "other.app", "account", "access_token"}).out, "theirs");

    auto other = make_system_secret_store("other.app");
    EXPECT_EQ(other->get("access_token").value(), "theirs");
}

// Under AddressSanitizer: GIO's own leak on the failing clear path is suppressed for the probe, which
// needs whole stacks (GLib has no frame pointers) to see the libsecret frame the suppression names.
std::vector<std::pair<std::string, std::string>> probe_sanitizer_options() {
    auto with = [](const char* name, const char* extra) {
        std::string options = env::text(name).value_or("");
        return std::pair<std::string, std::string>{name, options.empty() ? extra : options + ":" + extra};
    };
    return {with("LSAN_OPTIONS", "suppressions=" SECRET_STORE_PROBE_LSAN),
            with("ASAN_OPTIONS", "fast_unwind_on_malloc=0")};
}

// No bus at all, and a bus on which nothing owns org.freedesktop.secrets (no activation): every
// operation fails with the call and the bus's reason; nothing falls back to another store.
TEST_F(LibsecretStore, FailsClearlyWithoutASecretService) {
    testkit::TempDir dir;
    auto empty_bus = env::text("QUARN_TEST_EMPTY_BUS");
    ASSERT_TRUE(empty_bus);
    struct Case {
        const char* name;
        std::string address;
        const char* cause;
    };
    const Case cases[] = {
        {"no bus", "unix:path=" + (dir.path() / "no-bus").string(), "No such file or directory"},
        {"no secret service", *empty_bus, "org.freedesktop.secrets"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh process each: GLib keeps its first session bus connection for the life of a process.
        auto env = probe_sanitizer_options();
        env.emplace_back("DBUS_SESSION_BUS_ADDRESS", c.address);
        auto output = process::run({.argv = {SECRET_STORE_PROBE}, .env_set = env, .timeout = std::chrono::seconds(60)});
        ASSERT_TRUE(output) << output.error();
        EXPECT_EQ(output->exit_code, 0) << output->err;
        std::istringstream lines(output->out);
        std::string line;
        for (const char* call :
             {"secret_service_lookup_sync: ", "secret_service_store_sync: ", "secret_service_clear_sync: "}) {
            ASSERT_TRUE(std::getline(lines, line)) << output->out;
            EXPECT_TRUE(line.starts_with(call)) << line;
            EXPECT_NE(line.find(c.cause), std::string::npos) << line;
        }
    }
}

}  // namespace
