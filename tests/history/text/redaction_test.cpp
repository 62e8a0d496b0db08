#include "history/text/redaction.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace quarn::history;

namespace {

struct Case {
    const char* name;
    std::string in, out;
};

void expect_redactions(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        std::string once = sanitize_diagnostic_text(c->in);
        EXPECT_EQ(once, c->out);
        EXPECT_EQ(sanitize_diagnostic_text(once), once) << "second application changed the text";
    }
}

const std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NSIsImV4cCI6OTk5fQ.c2lnbmF0dXJlLXZhbHVl";

}  // namespace

TEST(SanitizeDiagnosticText, FixedNeedles) {
    const Case cases[] = {
        {"empty", "", ""},
        {"plain text comes back unchanged", "模型 gpt-5 返回 502 (upstream), retry 2/5; ok",
         "模型 gpt-5 返回 502 (upstream), retry 2/5; ok"},
        {"line breaks become one space each, tabs stay", "a\r\nb\nc\rd\te", "a  b c d\te"},
        {"authorization header keeps the words before the value", "request failed: Authorization: Bearer abc.DEF-123_x",
         "request failed: Authorization: Bearer <redacted>"},
        {"header token and a plain bearer token", "Authorization: Bearer tok1 then bearer tok2, done",
         "Authorization: Bearer <redacted> then bearer <redacted>, done"},
        {"needle in capitals", "BEARER ABCDEF", "BEARER <redacted>"},
        {"bearer value ends at a quote, ) and ;", "x(bearer abc) \"bearer def\" bearer ghi;j",
         "x(bearer <redacted>) \"bearer <redacted>\" bearer <redacted>;j"},
        {"needle inside a longer word", "xbearer abc", "xbearer <redacted>"},
        {"query with access and refresh tokens", "GET /cb?access_token=aaa&refresh_token=bbb done",
         "GET /cb?access_token=<redacted>&refresh_token=<redacted> done"},
        {"empty value before &", "api_key=&x=1", "api_key=<redacted>&x=1"},
        {"empty value at the end", "token=", "token=<redacted>"},
        {"token= at the end of a longer key", "id_token=xyz;rest", "id_token=<redacted>;rest"},
        {"already redacted in any case", "token=<REDACTED> and bearer <redacted>",
         "token=<REDACTED> and bearer <redacted>"},
        {"address with user, password, port, path, query and fragment",
         "see https://user:pw@example.com:8443/v1/x?token=abc#frag, then", "see https://example.com:8443/v1/x, then"},
        {"https:// followed by white space", "at https:// nothing", "at <redacted-url> nothing"},
        {"host outside the allowed set", "https://exa_mple.com/v1 x", "<redacted-url> x"},
        {"both of two addresses", "a https://a.example/x?q=1 b http://b.example/y#f]",
         "a https://a.example/x b http://b.example/y]"},
        {"scheme in capitals is no address", "HTTP://Example.com/x?y=1", "HTTP://Example.com/x?y=1"},
        {"reduced address is not looked at again", "https://h.example/http://x?q", "https://h.example/http://x"},
    };
    expect_redactions(std::begin(cases), std::end(cases));
}

TEST(SanitizeDiagnosticText, SecretNamedAssignments) {
    const Case cases[] = {
        {"blanks and double quotes", "token = \"abc def\" next", "token = \"<redacted>\" next"},
        {"quoted value right after the needle", "token=\"abc\"", "token=\"<redacted>\""},
        {"blank after the needle", "token= abc", "token= <redacted>"},
        {"json object", "{\"access_token\":\"abc\",\"x\":1}", "{\"access_token\":\"<redacted>\",\"x\":1}"},
        {"json with a blank and camel case", "{\"refreshToken\": \"abc\"}", "{\"refreshToken\": \"<redacted>\"}"},
        {"json number ends at }", "{\"code\":123456}", "{\"code\":<redacted>}"},
        {"escaped quote inside the value", "{\"secret\":\"a\\\"b\",\"n\":1}", "{\"secret\":\"<redacted>\",\"n\":1}"},
        {"json inside a json string", "{\\\"token\\\":\\\"abc\\\"}", "{\\\"token\\\":\\\"<redacted>\\\"}"},
        {"single quotes", "{'access': 'abc', 'n': 1}", "{'access': '<redacted>', 'n': 1}"},
        {"colon form", "password: hunter2 ok", "password: <redacted> ok"},
        {"blanks before the colon", "refresh : abc", "refresh : <redacted>"},
        {"passwd", "passwd=hunter2", "passwd=<redacted>"},
        {"secret in single quotes", "client_secret = 's3cr3t'", "client_secret = '<redacted>'"},
        {"api-key header", "x-api-key: abc123", "x-api-key: <redacted>"},
        {"apikey in camel case", "apiKey=abc", "apiKey=<redacted>"},
        {"api_key with a colon", "api_key: abc", "api_key: <redacted>"},
        {"OPENAI_API_KEY", "OPENAI_API_KEY=abc123 set", "OPENAI_API_KEY=<redacted> set"},
        {"cookie header", "Cookie: session=abc123; Path=/", "Cookie: <redacted>; <redacted>"},
        {"login code in a query", "code=998877&state=ok", "code=<redacted>&state=ok"},
        {"unterminated quote runs to the end", "token: \"abc def", "token: \"<redacted>"},
        {"empty quoted value stays", "\"code\": \"\"", "\"code\": \"\""},
        {"authorization with another scheme", "Authorization: Token abc", "Authorization: Token <redacted>"},
        {"authorization without a scheme", "authorization=abc", "authorization=<redacted>"},
        {"quoted authorization header", "{\"Authorization\": \"Token abc\"}",
         "{\"Authorization\": \"Token <redacted>\"}"},
        {"lower-case basic with a plain word", "authorization: basic abcdefghij", "authorization: basic <redacted>"},
        {"key names are judged by whole words", "status_code=429 codex: off tokenizer=bpe",
         "status_code=429 codex: off tokenizer=bpe"},
    };
    expect_redactions(std::begin(cases), std::end(cases));
}

TEST(SanitizeDiagnosticText, SchemesAndBareSecrets) {
    const Case cases[] = {
        {"bearer and several blanks", "bearer   abc", "bearer   <redacted>"},
        {"bearer and tabs", "Bearer\t\tabc", "Bearer\t\t<redacted>"},
        {"bearer and a line break", "Bearer\r\nabc", "Bearer  <redacted>"},
        {"bearer and no-break space", "Bearer\u00a0abc", "Bearer\u00a0<redacted>"},
        {"bearer value ends at ideographic space", "bearer abc\u3000下一步", "bearer <redacted>\u3000下一步"},
        {"basic credentials", "Basic dXNlcjpwYXNz", "Basic <redacted>"},
        {"basic credentials in a header",
         "Authorization: Basic YWxhZGRpbjpvcGVuc2VzYW1l==", "Authorization: Basic <redacted>"},
        {"jwt", "jwt " + jwt + " end", "jwt <redacted> end"},
        {"unsigned jwt", "eyJhbGciOiJub25lIn0.eyJzdWIiOiIxMjM0NSJ9.", "<redacted>"},
        {"jwt in an address path", "callback https://h.example/cb/" + jwt + "?x=1",
         "callback https://h.example/cb/<redacted>"},
        {"jwt in json", "{\"v\":\"" + jwt + "\"}", "{\"v\":\"<redacted>\"}"},
        {"sk key", "key sk-proj-abcdefghijklmnop1234 used", "key <redacted> used"},
        {"sk key in parentheses", "(sk-ABCDEFGHIJKLMNOP)", "(<redacted>)"},
    };
    expect_redactions(std::begin(cases), std::end(cases));
}

TEST(SanitizeDiagnosticText, LeavesOrdinaryTextAlone) {
    const std::string unchanged[] = {
        "mode=code",
        "{\"type\":\"barcode\",\"language\":\"unicode\"}",
        "exit code 1 after decode error",
        "Basic BYOK 仅支持直连 channel",
        "Basic authentication failed for the basic plan",
        "token expired, please sign in",
        "https://api.example.com/v1/responses",
        "access_url: https://console.example.com/login",
        "\"token_endpoint\": \"https://idp.example/oauth/token\"",
        "connect to http://token-service:8080/v1 failed",
        "wss://refresh.example.com:443/ws closed",
        "version 1.2.3 of api.example.com (config.toml.bak)",
        "eyJhbGciOiJIUzI1NiJ9.short",
        "task-management, desk-sk-short, risk-assessment-framework-2024, sk-learn",
        "at 12:30 status: ok; ratio 3:1",
        "retry 3 of 5 (attempt=2)",
    };
    for (const auto& text : unchanged) {
        SCOPED_TRACE(text);
        EXPECT_EQ(sanitize_diagnostic_text(text), text);
    }
}

TEST(SanitizeDiagnosticText, CutsToTwoThousandCharacters) {
    std::string long_text;
    for (int i = 0; i < 2500; ++i) long_text += "界";
    std::string expected;
    for (int i = 0; i < 2000; ++i) expected += "界";
    EXPECT_EQ(sanitize_diagnostic_text(long_text), expected);
    EXPECT_EQ(sanitize_diagnostic_text(expected), expected);

    // The cut comes last: a marker straddling the limit is cut too, and stays so on a second pass.
    std::string tail = std::string(1990, 'x') + "token=abc";
    std::string cut = sanitize_diagnostic_text(tail);
    EXPECT_EQ(cut, std::string(1990, 'x') + "token=<red");
    EXPECT_EQ(sanitize_diagnostic_text(cut), cut);
}

TEST(SanitizeDiagnosticText, RepairsInvalidUtf8) {
    EXPECT_EQ(sanitize_diagnostic_text("a\xff token=b\xc3"), "a\xEF\xBF\xBD token=<redacted>");
}

// Random joins of secrets, near-misses and separators: no secret survives, whatever stands around it,
// and a second application never changes the result.
TEST(SanitizeDiagnosticText, MixedTextsKeepNoSecretAndAreStable) {
    const std::string secrets[] = {
        "Authorization: Bearer SECRETa1",
        "bearer\tSECRETa2",
        "access_token=SECRETa3",
        "?refresh_token=SECRETa4&",
        "api_key= SECRETa5",
        "id_token=\"SECRETa6\"",
        "\"password\": \"SECRETa7\"",
        "client_secret='SECRETa8'",
        "Cookie: sid=SECRETa9",
        "{\"code\":\"SECRETb1\"}",
        "Basic U0VDUkVUYjI6cHc=",
        "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJTRUNSRVRiMyJ9.U0VDUkVUYjM",
        "sk-SECRETb4abcdefghijklmnop",
        "https://user:SECRETb5@h.example/p?x=SECRETb6#SECRETb7",
        "{\\\"token\\\":\\\"SECRETb8\\\"}",
        "apiKey : SECRETb9",
    };
    const std::string others[] = {
        " ",
        "\r\n",
        "\t",
        ", ",
        ";",
        ")",
        "(",
        "\"",
        "'",
        "&",
        "=",
        ":",
        "] ",
        "{",
        "}",
        "\\",
        "模型网关",
        "\u3000",
        "http://gw.example:8080/v1",
        "https:// ",
        "HTTP://X/",
        "eyJ",
        "sk-",
        "bearer",
        "token",
        "code",
        "basic",
        "<redacted>",
        "<redacted-url>",
        "mode=code",
        "status: ok",
    };
    std::mt19937 random(20261221);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        std::vector<std::string> planted;
        int parts = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < parts; ++i) {
            if (random() % 3 == 0) {
                const std::string& secret = secrets[random() % std::size(secrets)];
                planted.push_back(secret);
                text += " " + secret + " ";
            } else {
                text += others[random() % std::size(others)];
            }
        }
        SCOPED_TRACE(text);
        std::string once = sanitize_diagnostic_text(text);
        EXPECT_EQ(once.find("SECRET"), std::string::npos) << "in: " << text << "\nout: " << once;
        EXPECT_EQ(once.find("U0VDUkVU"), std::string::npos) << "in: " << text << "\nout: " << once;  // base64 of SECRET
        EXPECT_EQ(sanitize_diagnostic_text(once), once);
    }
}
