// The phone page in Debian's chromium (headless, throw-away profile) against the running bridge, with
// the fake DevTools endpoint standing in for Codex. These tests bind the bridge's fixed port, each in a network
// of its own.
#include <signal.h>

#include <gmock/gmock.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "bridge/local_server.hpp"
#include "platform/process.hpp"
#include "shell/app_roots.hpp"
#include "support/fake_devtools.hpp"
#include "support/private_network_test.hpp"
#include "support/stand_ins.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::bridge;
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using testkit::PageFrame;
using Json = nlohmann::json;

namespace {

template <typename Condition>
bool eventually(Condition condition, int tries = 6000) {
    for (int i = 0; i < tries && !condition(); ++i) std::this_thread::sleep_for(10ms);
    return condition();
}

bool group_alive(pid_t group) {
    return ::kill(-group, 0) == 0 || errno != ESRCH;
}

// Decodes standard base64 (the screenshot's PNG).
std::string from_base64(const std::string& text) {
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        int digit = c >= 'A' && c <= 'Z'   ? c - 'A'
                    : c >= 'a' && c <= 'z' ? c - 'a' + 26
                    : c >= '0' && c <= '9' ? c - '0' + 52
                    : c == '+'             ? 62
                    : c == '/'             ? 63
                                           : -1;
        if (digit < 0) continue;
        value = (value << 6) | static_cast<unsigned>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((value >> bits) & 0xff));
        }
    }
    return out;
}

class PhonePage : public testkit::PrivateNetworkTest {
protected:
    void SetUp() override {
        PrivateNetworkTest::SetUp();
        if (HasFatalFailure()) return;
        m_tools.add("pkill");
        shell::set_app_roots({.applications = m_home.root() / "Applications"});
        // Codex's side: the read script answers the conversation, and whatever is typed joins it.
        m_codex.on_command([this](const Json& command) {
            std::lock_guard lock(m_mutex);
            auto method = command.value("method", "");
            if (method == "Input.insertText") m_conversation.push_back(command["params"]["text"]);
            if (method == "Runtime.evaluate" && command["params"].value("returnByValue", false))
                return std::vector{PageFrame::reply(
                    command["id"], {{"result", {{"type", "string"}, {"value", m_conversation.dump()}}}})};
            return std::vector{PageFrame::reply(command["id"])};
        });
        BridgeSettings settings;
        settings.cdp.port = m_codex.port();
        settings.cdp.sleep = [](std::chrono::milliseconds) {};
        settings.lan_address = [] { return std::optional<std::string>("127.0.0.1"); };
        auto started = start(settings);
        ASSERT_TRUE(started) << started.error();
        m_code = started->pair_code.value_or("");
    }

    void TearDown() override {
        if (m_browser > 0) {
            ::kill(-m_browser, SIGTERM);
            if (!eventually([&] { return !group_alive(m_browser); }, 500)) ::kill(-m_browser, SIGKILL);
            EXPECT_TRUE(eventually([&] { return !group_alive(m_browser); })) << "a browser process was left";
        }
        stop();
        shell::set_app_roots({});
    }

    // Opens `target` of the bridge in a fresh headless chromium with a phone-sized window and
    // waits for its DevTools port.
    void open(const std::string& target) {
        auto profile = m_home.root() / "profile";
        auto spawned = process::spawn_detached({"chromium", "--headless=new", "--no-sandbox", "--disable-gpu",
                                                "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                                                "--no-proxy-server", "--password-store=basic", "--window-size=390,760",
                                                "--remote-debugging-port=0", "--user-data-dir=" + profile.string(),
                                                "http://127.0.0.1:" + std::to_string(bridge_port) + target});
        ASSERT_TRUE(spawned) << spawned.error();
        m_browser = *spawned;
        auto port_file = profile / "DevToolsActivePort";
        ASSERT_TRUE(eventually([&] { return std::filesystem::exists(port_file); })) << "chromium did not come up";
        std::string port;
        ASSERT_TRUE(eventually([&] {
            std::ifstream in(port_file);
            return static_cast<bool>(std::getline(in, port)) && !port.empty();
        }));
        m_browser_cdp.port = static_cast<std::uint16_t>(std::stoi(port));
        // The first document can be the blank one that chromium opens before it navigates.
        ASSERT_TRUE(eventually([&] {
            return evaluate("document.readyState === 'complete' && location.port === '" + std::to_string(bridge_port) +
                            "'") == Json(true);
        }));
    }

    // The value of a page expression.
    std::optional<Json> evaluate(const std::string& expression) {
        auto address = cdp_page_ws(m_browser_cdp);
        if (!address) return std::nullopt;
        auto page = websocket::Connection::open(*address);
        if (!page) return std::nullopt;
        auto reply = cdp_cmd(*page, 1, "Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}}, 10s);
        page->close();
        if (!reply || !reply->contains("result")) return std::nullopt;
        return (*reply)["result"].value("value", Json());
    }

    Json bubbles() {
        return evaluate("[...document.querySelectorAll('#log .bubble')].map((b) => b.textContent)").value_or(Json());
    }

    // Written where QUARN_SCREENSHOT_DIR points, for a person to look at.
    void screenshot(const std::string& name) {
        const char* dir = std::getenv("QUARN_SCREENSHOT_DIR");
        if (!dir) return;
        auto address = cdp_page_ws(m_browser_cdp);
        ASSERT_TRUE(address);
        auto page = websocket::Connection::open(*address);
        ASSERT_TRUE(page);
        auto reply = cdp_cmd(*page, 1, "Page.captureScreenshot", {{"format", "png"}}, 10s);
        page->close();
        ASSERT_TRUE(reply && reply->contains("data"));
        std::ofstream(std::filesystem::path(dir) / (name + ".png"), std::ios::binary)
            << from_base64((*reply)["data"].get<std::string>());
    }

    std::vector<std::string> typed() {
        std::vector<std::string> texts;
        for (const auto& command : m_codex.commands())
            if (command.value("method", "") == "Input.insertText") texts.push_back(command["params"]["text"]);
        return texts;
    }

    testkit::TempHome m_home;
    testkit::StandIns m_tools;
    testkit::FakeDevtools m_codex;
    std::mutex m_mutex;
    static inline const Json OPENING = Json::array({"帮我看看这个报错", "<img src=x onerror=\"window.__injected=1\">"});
    Json m_conversation = OPENING;  // guarded by m_mutex: Codex's side writes it from the DevTools thread
    std::string m_code;
    pid_t m_browser = -1;
    CdpSettings m_browser_cdp{};
};

}  // namespace

TEST_F(PhonePage, TheLinksCodePairsAndTheConversationStaysText) {
    ASSERT_FALSE(m_code.empty());
    ASSERT_NO_FATAL_FAILURE(open("/?code=" + m_code));
    ASSERT_TRUE(eventually([&] { return evaluate("document.getElementById('gate').hidden") == Json(true); }))
        << "the code in the link did not pair";
    EXPECT_EQ(evaluate("document.getElementById('code').value"), Json(m_code));
    ASSERT_TRUE(eventually([&] { return bubbles().size() == 2; }));
    EXPECT_EQ(bubbles(), Json::array({"帮我看看这个报错", "<img src=x onerror=\"window.__injected=1\">"}));
    EXPECT_EQ(evaluate("document.querySelectorAll('#log img').length"), Json(0));
    EXPECT_EQ(evaluate("window.__injected === undefined"), Json(true));
    EXPECT_EQ(evaluate("document.title"), Json("quarn 手机遥控"));
    EXPECT_EQ(evaluate("document.documentElement.lang"), Json("zh"));

    // Sending shows the text at once and types it into Codex.
    auto shown = evaluate(
        "(() => { document.getElementById('text').value = '  跑一下测试  ';"
        " document.getElementById('composer').requestSubmit();"
        " return [document.getElementById('text').value, document.querySelector('#log').lastChild.textContent]; })()");
    EXPECT_EQ(shown, Json::array({"", "你: 跑一下测试"}));
    ASSERT_TRUE(eventually([&] { return !typed().empty(); }));
    EXPECT_THAT(typed(), ElementsAre("跑一下测试"));
    // The reload after sending brings Codex's side of it.
    EXPECT_TRUE(eventually([&] {
        return bubbles() == Json::array({OPENING[0], OPENING[1], "跑一下测试"});
    })) << bubbles();
    screenshot("phone-page-paired");
}

TEST_F(PhonePage, AWrongCodeKeepsTheGateAndSaysSo) {
    std::string wrong = m_code == "000000" ? "000001" : "000000";
    ASSERT_NO_FATAL_FAILURE(open("/index.html?code=%20" + wrong + "%20"));
    ASSERT_TRUE(eventually(
        [&] { return evaluate("document.getElementById('gate-error').textContent") == Json("配对码错误"); }));
    EXPECT_EQ(evaluate("document.getElementById('gate').hidden"), Json(false));
    EXPECT_EQ(evaluate("document.getElementById('code').value"), Json(wrong));
    EXPECT_EQ(PAIR_FAILS.load(), 1u) << "a refused code must not keep polling";
    screenshot("phone-page-gate");

    // Typing the right code then opens it.
    EXPECT_TRUE(evaluate("(() => { document.getElementById('code').value = '" + m_code +
                         "'; document.getElementById('enter').click(); return true; })()"));
    EXPECT_TRUE(eventually([&] { return evaluate("document.getElementById('gate').hidden") == Json(true); }));
    EXPECT_TRUE(eventually([&] { return bubbles().size() == 2; }));
}
