// Helper of the secret store tests: tries get, set and remove on the session bus it was started with
// and prints each error on a line. Exits 1 when any of them unexpectedly succeeded.
#include <cstdio>

#include "platform/secret_store.hpp"

int main() {
    auto store = quarn::make_system_secret_store();
    int status = 0;
    auto report = [&](const auto& result) {
        if (result) {
            status = 1;
            std::puts("succeeded");
        } else {
            std::puts(result.error().c_str());
        }
    };
    report(store->get("access_token"));
    report(store->set("access_token", "value"));
    report(store->remove("access_token"));
    return status;
}
