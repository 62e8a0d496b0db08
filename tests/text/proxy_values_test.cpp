#include "text/proxy_values.hpp"

#include <gtest/gtest.h>

#include "support/temp_home.hpp"

using namespace quarn::history;
using quarn::testkit::ScopedEnv;

namespace {

void clear_proxies(ScopedEnv& env) {
    for (const char* name :
         {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "http_proxy", "https_proxy", "all_proxy", "NO_PROXY", "no_proxy"})
        env.unset(name);
}

}  // namespace

TEST(MaskEnvProxyValues, ReplacesEveryRawValueByItsMaskedForm) {
    ScopedEnv env;
    clear_proxies(env);
    env.set("HTTPS_PROXY", "http://alice:s3cret@proxy.example:3128");
    env.set("all_proxy", "bob:hunter2@10.0.0.1:8080");
    EXPECT_EQ(mask_env_proxy_values("Failed to connect to http://alice:s3cret@proxy.example:3128 twice: "
                                    "http://alice:s3cret@proxy.example:3128; via bob:hunter2@10.0.0.1:8080"),
              "Failed to connect to http://***@proxy.example:3128 twice: http://***@proxy.example:3128; via "
              "***@10.0.0.1:8080");
}

TEST(MaskEnvProxyValues, LeavesTextWithoutProxyValuesOrCredentialsAlone) {
    ScopedEnv env;
    clear_proxies(env);
    EXPECT_EQ(mask_env_proxy_values("connection refused"), "connection refused");
    env.set("HTTP_PROXY", "http://proxy.example:3128");
    env.set("NO_PROXY", "connection");
    env.set("https_proxy", "");
    EXPECT_EQ(mask_env_proxy_values("connection refused by http://proxy.example:3128"),
              "connection refused by http://proxy.example:3128");
}

TEST(MaskEnvProxyValues, LaterVariablesWorkOnTheEarlierResult) {
    ScopedEnv env;
    clear_proxies(env);
    // The upper-case value is masked first, so the lower-case one, a part of it, no longer occurs.
    env.set("HTTP_PROXY", "http://u:pw@h:1");
    env.set("http_proxy", "u:pw@h:1");
    EXPECT_EQ(mask_env_proxy_values("x http://u:pw@h:1 y u:pw@h:1"), "x http://***@h:1 y ***@h:1");
}
