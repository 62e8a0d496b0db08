/*
 * Locks and unlocks the Secret Service's default collection with blocking D-Bus calls on the
 * session bus. Both operations first resolve the alias "default" to an object path, then name that
 * path in a later call. Unlocking also opens a session, because the secret it sends must carry
 * that session's path. Connection errors and D-Bus error replies come back as Result errors.
 */
#include "platform/keyring_kit.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace quarn::testkit {
namespace {

constexpr const char* secrets_name = "org.freedesktop.secrets";
constexpr const char* secrets_path = "/org/freedesktop/secrets";
constexpr const char* service_interface = "org.freedesktop.Secret.Service";

struct VariantUnref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// Calls a method on the Secret Service object; takes ownership of a floating `args`.
Result<Variant> call(const char* interface, const char* method, GVariant* args) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::string message = error->message;
        g_error_free(error);
        return fail(message);
    }
    // No reply type is given, so GIO does not check the reply's shape: each caller's format string
    // must match what the method returns. The timeout is 30 seconds.
    GVariant* reply = g_dbus_connection_call_sync(bus, secrets_name, secrets_path, interface, method, args, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 30'000, nullptr, &error);
    // The session connection is shared; this drops only our reference, before the reply check so
    // that both outcomes release it.
    g_object_unref(bus);
    if (!reply) {
        std::string message = std::string(method) + ": " + error->message;
        g_error_free(error);
        return fail(message);
    }
    return Variant(reply);
}

Result<std::string> default_collection() {
    auto reply = TRY(call(service_interface, "ReadAlias", g_variant_new("(s)", "default")));
    const gchar* path = nullptr;
    // "&o" borrows the path from the reply, so it is copied before the reply is released.
    g_variant_get(reply.get(), "(&o)", &path);
    return std::string(path);
}

GVariant* bytes(const std::string& text) {
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, text.data(), text.size(), 1);
}

}  // namespace

Result<void> lock_default_collection() {
    auto collection = TRY(default_collection());
    const gchar* objects[] = {collection.c_str(), nullptr};
    TRY(call(service_interface, "Lock", g_variant_new("(^ao)", objects)));
    return {};
}

Result<void> unlock_default_collection() {
    auto collection = TRY(default_collection());
    auto password = env::text("QUARN_TEST_KEYRING_PASSWORD");
    if (!password) return fail("QUARN_TEST_KEYRING_PASSWORD is not set (run under with-secret-service)");
    // A "plain" session: the password crosses the private bus as it is.
    auto session =
        TRY(call(service_interface, "OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string(""))));
    const gchar* session_path = nullptr;
    // The path is borrowed from `session`, which must stay alive until the secret is built;
    // nullptr skips the first output.
    g_variant_get(session.get(), "(v&o)", nullptr, &session_path);
    GVariant* secret = g_variant_new("(o@ay@ays)", session_path, bytes(""), bytes(*password), "text/plain");
    TRY(call("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
             g_variant_new("(o@(oayays))", collection.c_str(), secret)));
    return {};
}

}  // namespace quarn::testkit
