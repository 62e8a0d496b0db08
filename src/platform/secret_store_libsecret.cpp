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

struct ItemListFree {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListFree>;

// The one place a GError becomes our error text: the call's name and the store's own message.
std::unexpected<std::string> store_failure(const char* call, GError* error) {
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
        g_error_free(error);
        return fail(std::string(secret_store_locked));
    }
    std::string message = std::string(call) + ": " + (error && error->message ? error->message : "unknown error");
    if (error) g_error_free(error);
    return fail(std::move(message));
}

class LibsecretStore final : public SecretStore {
public:
    explicit LibsecretStore(std::string_view service) : m_service(service) {}

    Result<std::optional<std::string>> get(std::string_view account) override {
        TRY(check_secret_account(account));
        std::string name(account);
        auto items = TRY(search(name, SECRET_SEARCH_LOAD_SECRETS));
        if (!items) return std::nullopt;
        std::unique_ptr<SecretValue, SecretValueUnref> value(
            secret_item_get_secret(static_cast<SecretItem*>(items->data)));
        if (!value) return fail("secret_item_get_secret: the store sent no secret");
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        return std::string(bytes, length);
    }

    Result<void> set(std::string_view account, std::string_view value) override {
        TRY(check_secret_account(account));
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
        TRY(check_secret_account(account));
        std::string name(account);
        auto items = TRY(search(name, SECRET_SEARCH_NONE));
        for (GList* at = items.get(); at; at = at->next) {
            GError* error = nullptr;
            if (!secret_item_delete_sync(static_cast<SecretItem*>(at->data), nullptr, &error))
                return store_failure("secret_item_delete_sync", error);
        }
        return {};
    }

private:
    // Every item of the account, unlocked where the store can (it may ask the user); any that stays
    // locked makes the answer secret_store_locked, so a locked item never reads as a missing one.
    Result<ItemList> search(const std::string& account, SecretSearchFlags extra) const {
        GError* error = nullptr;
        ItemList items(secret_service_search_sync(
            nullptr, account_schema(), attributes(account).get(),
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | extra), nullptr, &error));
        if (error) return store_failure("secret_service_search_sync", error);
        for (GList* at = items.get(); at; at = at->next)
            if (secret_item_get_locked(static_cast<SecretItem*>(at->data)))
                return fail(std::string(secret_store_locked));
        return items;
    }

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
