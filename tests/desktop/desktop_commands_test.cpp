#include "desktop/desktop_commands.hpp"

#include <gmock/gmock.h>

#include "account/keychain.hpp"
#include "support/fake_host.hpp"
#include "support/memory_secret_store.hpp"
#include "support/stand_ins.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using ::testing::IsEmpty;

// The test program runs from no bundle, which is what each row then answers for.
TEST(DesktopCommands, EachRowAnswersThroughTheDispatcher) {
    testkit::TempHome home;
    testkit::StandIns tools;
    tools.add("open");
    tools.add("ditto");
    auto store = std::make_shared<testkit::MemorySecretStore>();
    account::set_secret_store(store);
    (void)store->set("access_token", "a");
    int cleanups = 0;
    shell::CommandHandlers handlers;
    shell::bind_desktop_commands(handlers, [&]() -> Result<std::string> {
        ++cleanups;
        return fail("CODEX_RUNNING");
    });
    auto host = std::make_shared<testkit::FakeHost>();
    auto call = [&](const char* name, AppHandle app) {
        return shell::dispatch(handlers, name, shell::CallBody::from_json(json::Record::object()), app);
    };
    struct Case {
        const char* name;
        bool with_app;
        bool ok;
        std::string json;
    };
    const Case cases[] = {
        {"app_install_status", false, true, R"({"in_applications":true,"app_path":"","can_prompt":false})"},
        {"move_to_applications", true, false, R"("无法解析当前 app bundle 路径")"},
        {"move_to_applications", false, false, R"("the app is not running")"},
        {"uninstall_quarn", false, true,
         R"("已清理 Codex 改动 / 用户数据 / keychain。请在 Finder 里把 quarn 拖到废纸篓完成卸载。")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.with_app ? " with the app" : ""));
        auto answer = call(c.name, c.with_app ? AppHandle(host) : AppHandle());
        EXPECT_EQ(answer.ok, c.ok);
        EXPECT_EQ(answer.json, c.json);
    }
    EXPECT_EQ(cleanups, 1);
    EXPECT_EQ(store->peek("access_token"), std::nullopt);
    EXPECT_THAT(tools.calls("ditto"), IsEmpty());
    EXPECT_THAT(tools.calls("open"), IsEmpty());
    EXPECT_EQ(host->exit_code(), std::nullopt);
    account::set_secret_store(nullptr);
}
