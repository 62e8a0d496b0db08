#include "text/redaction.hpp"

#include "platform/base/utf8.hpp"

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

// Long texts: the result is the start of the whole masked and reduced text, whether that start alone
// tells it or an address, a quote or a mask runs on through the whole text.
TEST(SanitizeDiagnosticText, LongTextsGiveTheStartOfTheWholeResult) {
    auto repeated = [](std::string_view unit, std::size_t bytes) {
        std::string text;
        while (text.size() < bytes) text += unit;
        return text;
    };
    auto first_chars = [](std::string text) { return text.substr(0, quarn::utf8::prefix_bytes(text, 2000)); };
    const std::size_t large = 600'000;
    struct Case {
        std::string name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        // Masks that grow and shrink the text in turn.
        {"short and long secrets", repeated("token=a password=0123456789abcdefghij code=b\n", large),
         first_chars(repeated("token=<redacted> password=<redacted> code=<redacted> ", 2600))},
        {"address reduced near the start", "x https://u:p@h.example/p?q=1\n" + repeated("line\n", large),
         first_chars("x https://h.example/p " + repeated("line ", 2600))},
        {"address through the whole text", "https://h.example/" + std::string(large, 'a') + "?token=x",
         first_chars("https://h.example/" + std::string(2600, 'a'))},
        {"long query", "https://h/p?" + std::string(large, 'q') + " tail", "https://h/p tail"},
        {"quoted secret that never closes", "password: \"" + repeated("a b ", large) + "\" tail https://h/?q",
         "password: \"<redacted>\" tail https://h/"},
        {"secret through the whole text", "token=" + std::string(large, 's') + " https://h/p?q token=t",
         "token=<redacted> https://h/p token=<redacted>"},
    };
    for (const Case& c : cases) EXPECT_EQ(sanitize_diagnostic_text(c.text), c.expected) << c.name;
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
        "sk-S-SECRETc1-9",
        "HTTPProxy : u:SECRETc2@h",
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
        "-sk-",
        "risk-",
        "proxy",
        "HTTPProxy",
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

// Forms that real clients, servers and libraries write, each with the exact text that may be shown.
TEST(SanitizeDiagnosticText, RealCredentialForms) {
    const Case cases[] = {
        {"authorization value under any scheme", "authorization: ApiKey S3CR3T", "authorization: <redacted>"},
        {"another unknown scheme", "Authorization: Key S3CR3T next", "Authorization: <redacted> next"},
        {"authorization word inside a header name", "X-Authorization: SSWS 00S3CR3T", "X-Authorization: <redacted>"},
        {"proxy authorization keeps a known scheme",
         "Proxy-Authorization: Basic dXNlcjpTM0NSM1Q=", "Proxy-Authorization: Basic <redacted>"},
        {"auth-params of a digest", "Authorization: Digest username=\"u\", realm=\"r\", response=\"S3CR3T\" sent",
         "Authorization: Digest <redacted> sent"},
        {"signed request", "Authorization: AWS4-HMAC-SHA256 Credential=AKIA/x, SignedHeaders=host, Signature=S3CR3T",
         "Authorization: <redacted>"},
        {"quoted authorization value with an unknown scheme", "{\"Authorization\": \"ApiKey S3CR3T\"}",
         "{\"Authorization\": \"<redacted>\"}"},
        {"every cookie pair", "Cookie: theme=dark; sid=S3CR3T", "Cookie: <redacted>; <redacted>"},
        {"every set-cookie pair", "Set-Cookie: lang=en; sessionid=S3CR3T; HttpOnly",
         "Set-Cookie: <redacted>; <redacted>; HttpOnly"},
        {"quoted bearer credential", "Authorization: Bearer \"S3CR3T\"", "Authorization: Bearer \"<redacted>\""},
        {"single-quoted bearer credential", "bearer 'S3CR3T'", "bearer '<redacted>'"},
        {"quoted credential after basic", "Basic \"dXNlcjpTM0NSM1Q=\"", "Basic \"<redacted>\""},
        {"scheme word inside a consumed value", "Authorization: Bearer \n(Bearer S3CR3T)",
         "Authorization: Bearer  <redacted> <redacted>)"},
        {"masking stops before an address", "code: ref:http://h/cb?x=1&state=S3CR3T", "code: <redacted>http://h/cb"},
        {"json array", "{\"password\":[\"S3CR3T\"],\"n\":1}", "{\"password\":<redacted>,\"n\":1}"},
        {"json object", "{\"secret\":{\"value\":\"S3CR3T\",\"x\":[1,\"]\"]},\"n\":1}",
         "{\"secret\":<redacted>,\"n\":1}"},
        {"json array inside a json string", "{\\\"password\\\":[\\\"S3CR3T\\\"]}", "{\\\"password\\\":<redacted>}"},
        {"unclosed json array runs to the end", "{\"token\": [\"S3CR3T\", 1", "{\"token\": <redacted>"},
        {"capital scheme", "HTTPS://u:S3CR3T@HOST/p", "HTTPS://<redacted>@HOST/p"},
        {"proxy address", "via socks5h://u:S3CR3T@proxy:1080 failed", "via socks5h://<redacted>@proxy:1080 failed"},
        {"database address", "postgres://app:S3CR3T@db.internal:5432/main",
         "postgres://<redacted>@db.internal:5432/main"},
        {"password without user", "redis://:S3CR3T@cache:6379/0", "redis://<redacted>@cache:6379/0"},
        {"password holding @", "ftp://u:S3@CR3T@host/f", "ftp://<redacted>@host/f"},
        {"user without password stays", "ssh://git@host/repo", "ssh://git@host/repo"},
        {"sk key glued to a word", "x_sk-S3CR3Tabcdefghijklmnop", "x_<redacted>"},
        {"jwt glued to a word", "token_eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NSJ9.c2lnbmF0dXJl", "token_<redacted>"},
        {"oauth signature", "OAuth oauth_consumer_key=\"k\", oauth_signature=\"S3CR3T%3D\"",
         "OAuth oauth_consumer_key=\"k\", oauth_signature=\"<redacted>\""},
        {"signed request without a header name",
         "AWS4-HMAC-SHA256 Credential=AKIA/x, SignedHeaders=host, Signature=S3CR3T",
         "AWS4-HMAC-SHA256 Credential=<redacted>, SignedHeaders=host, Signature=<redacted>"},
        {"signature and credential of a presigned query", "X-Amz-Signature=S3CR3T&X-Amz-Credential=AKIA&X-Amz-Date=1",
         "X-Amz-Signature=<redacted>&X-Amz-Credential=<redacted>&X-Amz-Date=1"},
        {"api key in prose", "the api key: S3CR3T", "the api key: <redacted>"},
        {"private key", "privateKey = S3CR3T", "privateKey = <redacted>"},
        {"refresh body", "{\"refresh\": \"S3CR3T\"}", "{\"refresh\": \"<redacted>\"}"},
        {"inner key of a bare value", "password = token=\"S3CR3T\"", "password = <redacted>\"<redacted>\""},
        {"one-time code", "otp=123456 auth: S3CR3T", "otp=<redacted> auth: <redacted>"},
        {"plural secret words", "credentials: S3CR3T secrets=S3CR3T", "credentials: <redacted> secrets=<redacted>"},
    };
    expect_redactions(std::begin(cases), std::end(cases));
}

// Keys whose segments are all short, as gateways and vendors hand them out, and proxy user information
// written without a scheme.
TEST(SanitizeDiagnosticText, ShortSegmentKeysAndBareProxyUserInfo) {
    const Case cases[] = {
        {"demo gateway token", "token sk-org-demo-gateway-7d2c5e sent", "token <redacted> sent"},
        {"live key with a one-letter segment", "key=sk-live-X-1234567890", "key=<redacted>"},
        {"vendor key", "used sk-ant-api03-X-abcdefgh", "used <redacted>"},
        {"echoed in a Codex error", "Incorrect API key provided: sk-org-demo-gateway-7d2c5e.",
         "Incorrect API key provided: <redacted>."},
        {"in json", "{\"detail\":\"sk-live-X-1234567890\"}", "{\"detail\":\"<redacted>\"}"},
        {"glued to an underscore", "x_sk-live-X-1234567890", "x_<redacted>"},
        {"after a prose word with a dash", "desk-sk-live-X-1234567890", "desk-<redacted>"},
        {"ends before an address", "sk-live-X-1234567890https://h.example/p?q=1", "<redacted>https://h.example/p"},
        {"scutil proxy line", "HTTPProxy : user:pass@proxy.corp", "HTTPProxy : <redacted>@proxy.corp"},
        {"environment form with a port", "https_proxy=u:S3CR3T@10.0.0.1:3128 set",
         "https_proxy=<redacted>@10.0.0.1:3128 set"},
        {"quoted proxy value", "{\"proxy\": \"u:S3CR3T@h:8080\"}", "{\"proxy\": \"<redacted>@h:8080\"}"},
        {"password holding @", "ALL_PROXY: u:S3@CR3T@h", "ALL_PROXY: <redacted>@h"},
        {"proxy with a scheme keeps it", "HTTPSProxy : socks5://u:S3CR3T@h:1080",
         "HTTPSProxy : socks5://<redacted>@h:1080"},
    };
    expect_redactions(std::begin(cases), std::end(cases));

    const std::string unchanged[] = {
        "sk-learn 1.4 and risk-based pricing",
        "sk-abcdefghij without a digit",
        "sk-short1",
        "risk-assessment-framework-2024 and task-queue-2024-12",
        "HTTPProxy : proxy.corp",
        "HTTPProxy : git@proxy.corp",
        "http_proxy=10.0.0.1:3128",
        "NO_PROXY: localhost,127.0.0.1",
    };
    for (const auto& text : unchanged) {
        SCOPED_TRACE(text);
        EXPECT_EQ(sanitize_diagnostic_text(text), text);
    }
}

TEST(SanitizeDiagnosticText, CountsAndStatusesAreNoSecrets) {
    const std::string unchanged[] = {
        "HTTP status code: 502",
        "max_tokens: 4096",
        "input_tokens=12 output_tokens=3",
        "{\"token\":null,\"code\": null}",
        "token_count=5 cookie_status: ok exit_code=2 error_code: E42",
        "{\"status_code\":429,\"tokenizer\":\"bpe\",\"codex\":1}",
        "passwordless=true",
    };
    for (const auto& text : unchanged) {
        SCOPED_TRACE(text);
        EXPECT_EQ(sanitize_diagnostic_text(text), text);
    }
}

TEST(IsSecretKeyName, JudgesWholeWords) {
    const std::pair<const char*, bool> cases[] = {
        {"token", true},
        {"id_token", true},
        {"refreshToken", true},
        {"X-Auth-Token", true},
        {"client_secret", true},
        {"PASSWORD", true},
        {"db.passwd", true},
        {"pwd", true},
        {"aws-credential", true},
        {"oauth_signature", true},
        {"Set-Cookie", true},
        {"Authorization", true},
        {"apikey", true},
        {"apiKey", true},
        {"OPENAI_API_KEY", true},
        {"x-api-key", true},
        {"APIKey", true},
        {"private_key", true},
        {"access_token", true},
        {"code", true},
        {"OTP", true},
        {"auth", true},
        {"refresh", true},
        {"access", true},
        {"tokens", false},
        {"max_tokens", false},
        {"input_tokens", false},
        {"status_code", false},
        {"error_code", false},
        {"exit_code", false},
        {"token_count", false},
        {"cookie_status", false},
        {"tokenizer", false},
        {"codex", false},
        {"authCode", false},
        {"keyboard", false},
        {"api", false},
        {"public_key", false},
        {"author", false},
        {"HTTPProxy", false},
        {"https_proxy", false},
        {"", false},
    };
    for (const auto& [key, secret] : cases) EXPECT_EQ(is_secret_key_name(key), secret) << key;
}

namespace {

// Generated texts in the shapes logs carry (headers, JSON, addresses, query strings, several lines),
// each with secrets planted where a credential stands.
class PlantedTexts {
public:
    explicit PlantedTexts(unsigned seed) : m_random(seed) {}

    std::string text() {
        m_planted.clear();
        std::string out;
        int chunks = 1 + pick(5);
        for (int i = 0; i < chunks; ++i) {
            if (i > 0) out += one_of({" ", "\n", "\r\n", ", ", "; ", " | ", "\t"});
            out += chunk();
        }
        return out;
    }
    const std::vector<std::string>& planted() const { return m_planted; }

private:
    int pick(int n) { return static_cast<int>(m_random() % static_cast<unsigned>(n)); }
    std::string one_of(std::initializer_list<const char*> options) { return *(options.begin() + pick(options.size())); }

    std::string secret(std::size_t length = 14) {
        // No lower-case letter of the markers, so that no stretch of a secret reads like one.
        static constexpr std::string_view alphabet = "bfghijkmnopqsvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
        std::string value = "Q9";
        while (value.size() < length) value += alphabet[pick(alphabet.size())];
        m_planted.push_back(value);
        return value;
    }
    std::string quoted(const std::string& value) {
        switch (pick(3)) {
            case 0:
                return "\"" + value + "\"";
            case 1:
                return "'" + value + "'";
            default:
                return value;
        }
    }
    std::string secret_key() {
        return one_of({"password", "api_key", "apiKey", "client_secret", "access_token", "refreshToken", "X-Auth-Token",
                       "privateKey", "code", "otp", "auth", "refresh", "db.passwd", "signature", "credentials"});
    }

    std::string chunk() {
        switch (pick(9)) {
            case 0:
                return header();
            case 1:
                return json();
            case 2:
                return address();
            case 3:
                return query();
            case 4:
                return assignment();
            case 5:
                return bare();
            case 6:
                return "{\\\"" + secret_key() + "\\\":\\\"" + secret() + "\\\"}";
            case 7:
                return "Cookie: theme=dark; sid=" + secret() + "; lang=en-" + secret(10);
            default:
                return one_of({"upstream returned 502", "模型网关返回错误", "status: ok", "retry 3 of 5",
                               "HTTP status code: 429", "max_tokens=4096", "basic plan", "token expired"});
        }
    }
    std::string header() {
        std::string name =
            one_of({"Authorization", "authorization", "AUTHORIZATION", "Proxy-Authorization", "X-Authorization"});
        std::string scheme = one_of(
            {"Bearer ", "bearer  ", "BEARER\t", "Basic ", "Token ", "ApiKey ", "Key ", "SSWS ", "Digest ", "Bearer\n"});
        return name + one_of({": ", ":", ":\t"}) + scheme + quoted(secret());
    }
    std::string json() {
        std::string value;
        switch (pick(4)) {
            case 0:
                value = "\"" + secret() + "\"";
                break;
            case 1:
                value = "[\"" + secret() + "\", 2]";
                break;
            case 2:
                value = "{\"v\":\"" + secret() + "\",\"w\":[1]}";
                break;
            default:
                value = std::to_string(100000 + pick(900000)), m_planted.push_back(value);
                break;
        }
        return "{\"model\":\"m\",\"" + secret_key() + "\":" + one_of({"", " "}) + value + ",\"n\":1}";
    }
    std::string address() {
        std::string scheme = one_of({"http", "https", "HTTPS", "socks5h", "postgres", "redis", "wss", "ftp"});
        std::string user = pick(2) ? "user" : "";
        std::string out = scheme + "://" + user + ":" + secret() + "@host.example:" + std::to_string(1000 + pick(9000));
        out += "/p/" + std::string(pick(2) ? "x" : "");
        if (scheme == "http" || scheme == "https") out += "?q=" + secret() + "&r=1#" + secret();
        return out;
    }
    std::string query() {
        std::string key = one_of({"access_token", "refresh_token", "api_key", "id_token", "token", "client_secret",
                                  "X-Amz-Signature", "code", "mytoken"});
        return "GET /cb?state=ok&" + key + "=" + secret() + "&x=1";
    }
    std::string assignment() { return secret_key() + one_of({"=", " = ", ": ", " : ", ":"}) + quoted(secret()); }
    std::string bare() {
        switch (pick(3)) {
            case 0:
                if (pick(2)) return one_of({"", "x_", "key:", "token_"}) + "sk-" + one_of({"", "proj-"}) + secret(24);
                return one_of({"", "x_", "desk-", "HTTPProxy : u:"}) + "sk-" + one_of({"org-demo-", "live-X-"}) +
                       secret(10);
            case 1: {
                std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJ" + secret(20) + "." + secret(12);
                return one_of({"", "token_", "jwt "}) + jwt;
            }
            default:
                return one_of({"Bearer ", "bearer '", "Basic "}) + secret();
        }
    }

    std::mt19937 m_random;
    std::vector<std::string> m_planted;
};

// Any stretch of six characters of a planted secret that is left over shows a value cut short.
std::string survivor(const std::string& out, const std::vector<std::string>& planted) {
    for (const std::string& secret : planted)
        for (std::size_t i = 0; i + 6 <= secret.size(); ++i)
            if (out.find(secret.substr(i, 6)) != std::string::npos) return secret;
    return {};
}

}  // namespace

TEST(SanitizeDiagnosticText, GeneratedTextsKeepNoPlantedSecret) {
    PlantedTexts texts(20261227);
    for (int round = 0; round < 20000; ++round) {
        std::string in = texts.text();
        std::string out = sanitize_diagnostic_text(in);
        ASSERT_EQ(survivor(out, texts.planted()), "") << "in: " << in << "\nout: " << out;
        ASSERT_EQ(sanitize_diagnostic_text(out), out) << "in: " << in;
    }
}

// Texts cut together from the characters and words every rule reacts to: whatever the first pass
// makes of them, a second pass leaves it alone.
TEST(SanitizeDiagnosticText, SecondPassChangesNothing) {
    const std::string atoms[] = {
        "token",
        "Bearer",
        "basic",
        "Digest",
        "code",
        "password",
        "Cookie",
        "Authorization",
        "api",
        "key",
        "status",
        "null",
        "http",
        "https",
        "HTTP",
        "sk-",
        "-sk-",
        "risk",
        "proxy",
        "9",
        "eyJ",
        "abcdefghijklmnopq",
        "dXNlcjpwYXNz9",
        "<redacted>",
        "<redacted-url>",
        "://",
        "@",
        ":",
        "=",
        "\"",
        "'",
        "\\",
        "[",
        "]",
        "{",
        "}",
        "(",
        ")",
        ";",
        ",",
        "&",
        "?",
        "#",
        "/",
        ".",
        "-",
        "_",
        " ",
        "  ",
        "\t",
        "\n",
        "\u3000",
        "x",
        "42",
    };
    std::mt19937 random(30200);
    PlantedTexts forms(30200);
    for (int round = 0; round < 30000; ++round) {
        std::string text;
        int length = 1 + static_cast<int>(random() % 24);
        for (int i = 0; i < length; ++i) text += random() % 8 == 0 ? forms.text() : atoms[random() % std::size(atoms)];
        std::string once = sanitize_diagnostic_text(text);
        ASSERT_EQ(sanitize_diagnostic_text(once), once) << "in: " << text;
    }
}
