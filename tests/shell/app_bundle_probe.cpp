// Prints the bundle the running program finds itself in, or "none"; the tests copy it into fake bundles.
#include <cstdio>

#include "shell/app_bundle.hpp"

int main() {
    auto bundle = quarn::shell::current_app_bundle();
    std::fputs(bundle ? bundle->c_str() : "none", stdout);
    return 0;
}
