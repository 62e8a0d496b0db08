#include "text/endpoint.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace quarn::history;

TEST(SanitizeEndpoint, KeepsSchemeHostPortAndPathOnly) {
    struct Case {
        const char* name;
        std::string in;
        std::optional<std::string> out;
    };
    const Case cases[] = {
        {"blanks and quotes around, query and fragment dropped", "  \"https://127.0.0.1:8443/v1/responses?x=1#frag\"  ",
         "https://127.0.0.1:8443/v1/responses"},
        {"user name and password dropped up to the last @", "https://user:pa@ss@example.com/v1/models",
         "https://example.com/v1/models"},
        {"bracketed IPv6 with port, no path", "https://[::1]:9000", "https://[::1]:9000"},
        {"single quotes", "'http://gw.example/v1'", "http://gw.example/v1"},
        {"fragment without query", "https://h.example/a/b#x", "https://h.example/a/b"},
        {"empty scheme is not checked", "://host/p", "://host/p"},
        {"no ://", "localhost:8080/v1", std::nullopt},
        {"underscore in host", "https://exa_mple.com/v1", std::nullopt},
        {"nothing after ://", "https://", std::nullopt},
        {"only user information", "https://user@/path", std::nullopt},
        {"a query right after the host is part of the authority", "https://h.example?x=1", std::nullopt},
        {"white space inside the host", "https://a b/c", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sanitize_endpoint(c.in), c.out);
    }
}

TEST(MaskProxyUrl, HidesUserInformation) {
    struct Case {
        const char* name;
        std::string in, out;
    };
    const Case cases[] = {
        {"scheme, user and password", "http://user:secret@proxy.example:3128", "http://***@proxy.example:3128"},
        {"no scheme", "user:secret@proxy.example:3128", "***@proxy.example:3128"},
        {":// ends exactly at the @", "http://@host", "***@host"},
        {"no @", "http://127.0.0.1:7890", "http://127.0.0.1:7890"},
        {"the last @ counts", "socks5://a@b:c@host:1080", "socks5://***@host:1080"},
        {":// after the @", "user@host://x", "***@host://x"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mask_proxy_url(c.in), c.out);
    }
}
