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
#include "platform/keyring_kit.hpp"
#include "platform/process.hpp"
#include "support/memory_secret_store.hpp"
#include "support/temp_home.hpp"

using namespace quarn;

namespace {

struct StoreKind {
    const char* name = "";
    std::function<std::unique_ptr<SecretStore>()> make{};
    bool real = false;
    // Locks or unlocks what `store` keeps its items in.
    std::function<Result<void>(SecretStore& store, bool locked)> set_locked{};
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
    // A test that locked the store leaves it unlocked for the next one, whatever it asserted.
    void TearDown() override {
        if (locked) {
            EXPECT_TRUE(set_locked(false));
        }
    }

    Result<void> set_locked(bool on) {
        locked = on;
        return GetParam().set_locked(*store, on);
    }

    std::optional<std::string> get(std::string_view account) {
        auto value = store->get(account);
        EXPECT_TRUE(value.has_value()) << value.error();
        return value ? *value : std::nullopt;
    }

    std::unique_ptr<SecretStore> store;
    bool locked = false;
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

// A held item that is locked never reads as missing nor deletes as done; unlocked again it is intact.
TEST_P(SecretStoreContract, ALockedItemFailsClearlyAndIsKept) {
    ASSERT_TRUE(store->set("access_token", "kept"));
    ASSERT_TRUE(set_locked(true));

    auto read = store->get("access_token");
    ASSERT_FALSE(read) << "read as " << read->value_or("no item");
    EXPECT_EQ(read.error(), secret_store_locked);
    auto removed = store->remove("access_token");
    ASSERT_FALSE(removed) << "a delete of a locked item reported success";
    EXPECT_EQ(removed.error(), secret_store_locked);
    auto written = store->set("access_token", "new");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), secret_store_locked);
    // Nothing is held for this account, locked or not: that answer stays true.
    EXPECT_EQ(get("never_stored"), std::nullopt);
    EXPECT_TRUE(store->remove("never_stored"));

    ASSERT_TRUE(set_locked(false));
    EXPECT_EQ(get("access_token"), "kept");
    ASSERT_TRUE(store->remove("access_token"));
}

// Account names go to the store as C strings: "access_token\0x" must not reach "access_token".
TEST_P(SecretStoreContract, RefusesAnAccountNameHoldingNul) {
    ASSERT_TRUE(store->set("access_token", "kept"));
    const std::string name("access_token\0x", 14);
    EXPECT_EQ(store->set(name, "other").error(), secret_account_has_nul);
    EXPECT_EQ(store->get(name).error(), secret_account_has_nul);
    EXPECT_EQ(store->remove(name).error(), secret_account_has_nul);
    EXPECT_EQ(get("access_token"), "kept");
    ASSERT_TRUE(store->remove("access_token"));
}

Result<void> lock_memory(SecretStore& store, bool locked) {
    static_cast<testkit::MemorySecretStore&>(store).set_locked(locked);
    return {};
}

Result<void> lock_keyring(SecretStore&, bool locked) {
    return locked ? testkit::lock_default_collection() : testkit::unlock_default_collection();
}

INSTANTIATE_TEST_SUITE_P(
    Stores, SecretStoreContract,
    ::testing::Values(StoreKind{"memory", [] { return std::make_unique<testkit::MemorySecretStore>(); }, false,
                                lock_memory},
                      StoreKind{"libsecret", [] { return make_system_secret_store(); }, true, lock_keyring}),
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
             {"secret_service_search_sync: ", "secret_service_store_sync: ", "secret_service_search_sync: "}) {
            ASSERT_TRUE(std::getline(lines, line)) << output->out;
            EXPECT_TRUE(line.starts_with(call)) << line;
            EXPECT_NE(line.find(c.cause), std::string::npos) << line;
        }
    }
}

}  // namespace
