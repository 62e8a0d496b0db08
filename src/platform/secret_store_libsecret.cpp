// The secret store on the Secret Service (gnome-keyring, KeePassXC, …) through libsecret's
// synchronous calls, each of which runs its own main context and so may be made from any thread.
#include <glib.h>
#include <libsecret/secret.h>

#include <memory>

#include "platform/secret_store.hpp"

namespace quarn {
namespace {

// Exactly these two attributes and no "xdg:schema" one: an item stored by `secret-tool store … service
// S account A` has the same attribute set, so each side's write replaces the other's item instead of
// adding a second one, and lookups (which ignore the schema name) find either.
const SecretSchema* account_schema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "ai.quarn.app.Account";
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};

// The one place a GError becomes our error text: the call's name and the store's own message.
std::unexpected<std::string> store_failure(const char* call, GError* error) {
    std::string message = std::string(call) + ": " + (error && error->message ? error->message : "unknown error");
    if (error) g_error_free(error);
    return fail(std::move(message));
}

class LibsecretStore final : public SecretStore {
public:
    explicit LibsecretStore(std::string_view service) : m_service(service) {}

    Result<std::optional<std::string>> get(std::string_view account) override {
        std::string name(account);
        GError* error = nullptr;
        std::unique_ptr<SecretValue, SecretValueUnref> value(
            secret_service_lookup_sync(nullptr, account_schema(), attributes(name).get(), nullptr, &error));
        if (error) return store_failure("secret_service_lookup_sync", error);
        if (!value) return std::nullopt;
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        return std::string(bytes, length);
    }

    Result<void> set(std::string_view account, std::string_view value) override {
        std::string name(account);
        std::string label = m_service + ": " + name;
        std::unique_ptr<SecretValue, SecretValueUnref> secret(
            secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
        GError* error = nullptr;
        // No schema here: it would add an "xdg:schema" attribute (see account_schema).
        bool stored = secret_service_store_sync(nullptr, nullptr, attributes(name).get(), SECRET_COLLECTION_DEFAULT,
                                                label.c_str(), secret.get(), nullptr, &error);
        if (error || !stored) return store_failure("secret_service_store_sync", error);
        return {};
    }

    Result<void> remove(std::string_view account) override {
        std::string name(account);
        GError* error = nullptr;
        // Returns false without an error when nothing matched: a missing item is success.
        secret_service_clear_sync(nullptr, account_schema(), attributes(name).get(), nullptr, &error);
        if (error) return store_failure("secret_service_clear_sync", error);
        return {};
    }

private:
    // Borrows the texts: `account` and m_service must outlive the table.
    Attributes attributes(const std::string& account) const {
        Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
        g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(m_service.c_str()));
        g_hash_table_insert(table.get(), const_cast<char*>("account"), const_cast<char*>(account.c_str()));
        return table;
    }

    std::string m_service;
};

}  // namespace

std::unique_ptr<SecretStore> make_system_secret_store(std::string_view service) {
    return std::make_unique<LibsecretStore>(service);
}

}  // namespace quarn
