// The two applies against a signed-in account and a Codex home: what they write, what they refuse
// before writing, ChatGPT login mode, and an ensure apply running at the same time.
#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include "account/keychain.hpp"
#include "byok_kit.hpp"
#include "codex_config/byok/byok_apply.hpp"
#include "codex_config/byok/channel_store.hpp"
#include "codex_config/model_catalog.hpp"
#include "codex_config/render/auth_stub.hpp"
#include "codex_config/render/native_revert.hpp"
#include "codex_config/sync/commands.hpp"
#include "codex_config/sync/ensure_flow.hpp"
#include "codex_config/sync/keeper.hpp"
#include "codex_config/sync/sync_kit.hpp"
#include "codex_config/toml_str.hpp"
#include "platform/toml_read.hpp"
#include "support/fake_host.hpp"
#include "voice/start_admission.hpp"

using namespace quarn;
using codex_config::WorkspaceByokPlan;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using testkit::channel;
using testkit::ConfirmedPlan;
using testkit::SyncWorld;

namespace {

// An apply that leaves Codex alone still answers with all of these fields, as zeros, empty strings
// or null.
const std::string empty_result = R"({"models_written":0,"plugins_enabled":0,"base_url":"","config_path":"",)"
                                 R"("workspace_id":null})";

std::string stored_item() {
    return account::keychain_get(account::byok_channels_key).value().value_or("<none>");
}

TEST(ByokChannelsApply, GatewayOnlyListIsStoredAndCodexIsLeftAlone) {
    SyncWorld world;
    ConfirmedPlan plan(WorkspaceByokPlan::pro);
    world.seed_codex_home();
    auto before = world.codex_files();
    // Neither channel qualifies for config.toml: one goes through the gateway and the other is
    // switched off. The list is stored all the same.
    auto disabled = channel("d1");
    disabled.enabled = false;

    auto applied = codex_config::apply_byok_channels({channel("g1", "gateway"), disabled}, "pro");
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(json::dump(applied->to_json()), empty_result);
    // Codex's files are compared as a whole with the earlier snapshot, so a rewrite with other
    // content would show even if the answer claimed that nothing was written.
    EXPECT_EQ(world.codex_files(), before);
    EXPECT_THAT(stored_item(), HasSubstr(R"("id":"g1")"));
}

TEST(ByokChannelsApply, LowestPriorityDirectChannelIsWrittenWithItsMarker) {
    SyncWorld world;
    ConfirmedPlan plan(WorkspaceByokPlan::basic);
    world.seed_codex_home();
    // The channel with the larger number is passed first below, so the choice has to come from
    // priority and not from list order.
    auto later = channel("later", "direct", 5);
    auto first = channel("first", "direct", 1);
    first.models = {"own-b", "own-a"};
    first.fallback_enabled = true;

    // The plan name matches the confirmed basic plan despite its spaces and capital letter.
    auto applied = codex_config::apply_byok_channels({later, first}, " Basic ");
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(applied->models_written, 2u);
    EXPECT_EQ(applied->base_url, "https://api.openai.com/v1");
    EXPECT_EQ(applied->config_path, world.config_toml().string());
    EXPECT_EQ(applied->workspace_id, std::nullopt);

    auto config = testkit::read_file(world.config_toml());
    EXPECT_THAT(config, HasSubstr("sk-own-first"));
    EXPECT_THAT(config, Not(HasSubstr("sk-own-later")));
    // The apply edits the existing config.toml, so what the user wrote there has to survive.
    EXPECT_THAT(config, HasSubstr("# the user's own note"));
    // The marker carries the priority after renumbering: first went in as 1 and becomes 0, and
    // later goes from 5 to 1, as the stored list shows below. The marker is the last line of the
    // file.
    EXPECT_THAT(config, EndsWith("\n# quarn channel id=first provider=openai path=direct priority=0 fallback=true\n"));
    // The file now contains the channel's key, so it must be readable and writable by its owner
    // alone.
    EXPECT_EQ(std::filesystem::status(world.config_toml()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_THAT(testkit::read_file(world.catalog()), HasSubstr("own-a"));
    EXPECT_TRUE(codex_config::is_auth_stub(testkit::read_file(world.auth_json())));

    auto listed = codex_config::list_byok_channels("basic");
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[0].id, "first");
    EXPECT_EQ((*listed)[1].priority, 1);
}

TEST(ByokChannelsApply, RefusedPlanOrListStoresAndWritesNothing) {
    SyncWorld world;
    world.seed_codex_home();
    auto before = world.codex_files();
    {
        // The plan named by the caller does not count by itself: as long as none is confirmed,
        // "pro" is refused.
        ConfirmedPlan none(std::nullopt);
        auto refused = codex_config::apply_byok_channels({channel("c1")}, "pro");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(),
                  "BYOK workspace plan has not been confirmed by the server; sync workspace permissions first");
    }
    ConfirmedPlan plan(WorkspaceByokPlan::pro);
    auto bad = channel("c1");
    // Path names are compared exactly, capital letters included, unlike plan names.
    bad.path = "Direct";
    auto invalid = codex_config::apply_byok_channels({bad}, "pro");
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error(), "BYOK channel path 必须是 direct 或 gateway");
    // Both refusals have to come before the list is stored. Otherwise the keychain would hold
    // channels that were never applied.
    EXPECT_EQ(stored_item(), "<none>");
    EXPECT_EQ(world.codex_files(), before);
}

TEST(ByokConfigApply, OnlyHttpsOrLoopbackHttpBaseUrlsAreWritten) {
    struct Case {
        const char* base_url;
        bool written;
    } cases[] = {
        {"https://own.example/v1", true}, {"http://127.0.0.1:9/v1", true},  {"http://localhost:9/v1", true},
        {"http://[::1]:9/v1", true},      {"http://own.example/v1", false}, {"http://127.0.0.1.own.example/v1", false},
        {"ftp://own.example/v1", false},  {"own.example/v1", false},        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base_url);
        // A new world for each address, so that a refused one is checked against a home that no
        // earlier case has written to.
        SyncWorld world;
        ConfirmedPlan plan(WorkspaceByokPlan::pro);
        world.seed_codex_home();
        auto before = world.codex_files();
        auto applied = codex_config::apply_byok_config(c.base_url, "sk-secret-key", {"own-model"}, "pro");
        if (c.written) {
            ASSERT_TRUE(applied) << applied.error();
            EXPECT_EQ(applied->base_url, c.base_url);
            EXPECT_EQ(applied->models_written, 1u);
            EXPECT_THAT(testkit::read_file(world.config_toml()), HasSubstr(c.base_url));
            // The marker line belongs to applied channel lists; a single configuration is written
            // without one.
            EXPECT_THAT(testkit::read_file(world.config_toml()), Not(HasSubstr("# quarn channel ")));
        } else {
            ASSERT_FALSE(applied);
            EXPECT_EQ(applied.error(), codex_config::base_url_refused);
            EXPECT_EQ(world.codex_files(), before);
        }
    }
}

// The page's key and models are unchecked text: they stay values inside config.toml.
TEST(ByokConfigApply, QuotesAndLineBreaksInPageValuesStayInsideTheirStrings) {
    SyncWorld world;
    ConfirmedPlan plan(WorkspaceByokPlan::pro);
    // Placed raw between quotes, this key would close its string after sk-, open a table named
    // injected, and end in x = " so that the closing quote completes that line. The file would
    // still parse, so parsing alone proves nothing and the table has to be looked for.
    const std::string key = "sk-\"\n[injected]\nx = \"";
    auto applied = codex_config::apply_byok_config("https://own.example/v1", key, {"own\"\n[model]"}, "pro");
    ASSERT_TRUE(applied) << applied.error();
    auto table = codex_config::parse_toml(testkit::read_file(world.config_toml()), nullptr);
    ASSERT_TRUE(table);
    EXPECT_FALSE(table->contains("injected"));
    // A model key may well be present as a string; a table of that name would mean that the
    // model's text had broken out of its quotes.
    EXPECT_FALSE(table->contains("model") && (*table)["model"].is_table());
    // The key must also arrive complete, as the escaped form that toml_str gives, and not cut off
    // at the quote or line break.
    EXPECT_THAT(testkit::read_file(world.config_toml()), HasSubstr(codex_config::toml_str(key)));
}

TEST(ByokConfigApply, EmptyModelListFailsAtTheCatalogAndWritesNothing) {
    SyncWorld world;
    ConfirmedPlan plan(WorkspaceByokPlan::pro);
    world.seed_codex_home();
    auto before = world.codex_files();
    auto applied = codex_config::apply_byok_config("https://own.example/v1", "sk-k", {}, "pro");
    // The address and plan are acceptable here, so the empty list is what makes the apply fail. It
    // has to fail before the first file is written, or config.toml could point to a catalog that
    // was not made.
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error(), codex_config::empty_model_list);
    EXPECT_EQ(world.codex_files(), before);
    EXPECT_EQ(stored_item(), "<none>");
}

TEST(ByokConfigApply, ChatgptLoginModeRevertsInsteadOfWriting) {
    SyncWorld world;
    ConfirmedPlan plan(WorkspaceByokPlan::pro);
    // A first apply in normal mode gives the second one something to take back.
    ASSERT_TRUE(codex_config::apply_byok_config("https://own.example/v1", "sk-k", {"own-model"}, "pro"));
    ASSERT_TRUE(account::keychain_set(account::chatgpt_login_mode_key, "1"));

    // This address would be refused in normal mode. Success shows that login mode is decided
    // before the address is checked.
    auto applied = codex_config::apply_byok_config("http://remote.example/v1", "sk-k", {"own-model"}, "pro");
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(json::dump(applied->to_json()),
              R"({"models_written":0,"plugins_enabled":0,"base_url":"chatgpt-native","config_path":)" +
                  json::string_text(world.config_toml().string()) + R"(,"workspace_id":null})");
    EXPECT_FALSE(std::filesystem::exists(world.auth_json()));
    // There was no config.toml before the first apply, and there is none after giving Codex back.
    EXPECT_FALSE(std::filesystem::exists(world.config_toml()));
}

// An ensure apply and a member's own apply write the same three files: with both running, every
// moment between two writers' sections pairs a catalog with the config.toml of the same writer.
TEST(ByokConfigApply, NeverPairsOneWritersCatalogWithTheOthersConfig) {
    SyncWorld world;
    auto gateway_body = json::Map::parse(testkit::GatewayConfig{}.body());
    // The gateway's answer names the plan, so the ensure apply confirms pro and the member's
    // applies below are allowed without a ConfirmedPlan.
    gateway_body["workspace_plan"] = "pro";
    world.serve_config({testkit::Reply::json(json::dump(gateway_body))});
    // One complete apply first, so that the reader finds a matching catalog and config.toml from
    // its first check on.
    ASSERT_TRUE(codex_config::ensure_augmentations(world.base()));
    const std::string own_base = "https://own.example/v1";

    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0}, checks{0};
    std::thread reader([&] {
        while (!done.load()) {
            (void)voice::with_start_admission([&]() -> Result<void> {
                // Both files are read within one start admission. Without it a writer could come
                // in between the two reads, and the reader would count a mismatch that was never
                // on disk between writes.
                auto catalog = testkit::read_file(world.catalog());
                auto config = testkit::read_file(world.config_toml());
                bool own_catalog = catalog.find("own-model") != std::string::npos;
                bool own_config = config.find(own_base) != std::string::npos;
                // Both true is the member's pair and both false is the gateway's; a difference
                // means that one writer's catalog stands beside the other's config.toml.
                if (own_catalog != own_config) ++mismatches;
                ++checks;
                return {};
            });
            // Gives the writers a chance to get in between two checks.
            std::this_thread::yield();
        }
    });
    std::thread own([&] {
        for (int i = 0; i < 20; ++i) {
            auto applied = codex_config::apply_byok_config(own_base, "sk-own", {"own-model"}, "pro");
            EXPECT_TRUE(applied) << applied.error();
        }
    });
    // Runs on the main thread while the other thread applies the member's configuration, so the
    // two kinds of write can interleave.
    for (int i = 0; i < 20; ++i) {
        auto applied = codex_config::ensure_augmentations(world.base());
        EXPECT_TRUE(applied) << applied.error();
    }
    own.join();
    // Set after both writers have finished, so the reader keeps checking through the last write.
    // The join after it makes the counters final before they are compared.
    done = true;
    reader.join();
    EXPECT_EQ(mismatches.load(), 0) << "of " << checks.load() << " checks";
}

}  // namespace

// The page resyncs every minute and the keeper every five: neither may undo a channel the member
// applied. The member's own gateway apply and a session change end it.
TEST(ByokConfigApply, AnAppliedChannelOutlastsBackgroundResyncsAndTheKeeper) {
    SyncWorld world;
    world.home.env().set("QUARN_ADMIN_URL", world.base());
    ConfirmedPlan plan(WorkspaceByokPlan::pro);
    ASSERT_TRUE(codex_config::apply_byok_config("https://own.example/v1", "sk-own", {"own-model"}, "pro"));
    // Kept as the whole text, so that the later comparison notices even a rewrite that still
    // contains the member's address.
    const std::string applied = testkit::read_file(world.config_toml());
    ASSERT_THAT(applied, HasSubstr("own.example"));

    shell::CommandHandlers handlers;
    codex_config::bind_sync_commands(handlers);
    auto page = std::make_shared<testkit::FakeHost>();
    auto call = [&](const std::string& name) {
        // The command answers null at once and its result arrives as an event. The count taken
        // before the dispatch is the index of that event: with 0 events so far, the call waits for
        // 1 and reads at(0). Taken afterwards, the count might already include it.
        std::size_t before = page->emitted().size();
        auto answer = shell::dispatch(handlers, name,
                                      shell::CallBody::from_json({{"adminUrl", world.base()}, {"reqId", "r"}}), page);
        EXPECT_EQ(answer.json, "null");
        EXPECT_TRUE(page->wait_for_emits(before + 1));
        // An unreadable payload becomes an empty map. The fallbacks in the checks below are the
        // failing values, false for ok and true for token_changed, so a missing field cannot pass.
        return json::parse(page->emitted().at(before).payload).value_or(json::Map());
    };
    for (int tick = 0; tick < 2; ++tick) {
        auto resync = call("resync_config");
        EXPECT_TRUE(resync.value("ok", false)) << resync;
        EXPECT_FALSE(resync["data"].value("token_changed", true)) << resync;
    }
    codex_config::keeper_pass(world.base());
    EXPECT_EQ(testkit::read_file(world.config_toml()), applied);
    // The resyncs and the keeper must not even have fetched the gateway's configuration. This has
    // to be checked before the apply below.
    EXPECT_EQ(world.config_requests(), 0u);

    // An apply that the member asks for does replace the channel, unlike the background ones: the
    // gateway's token now stands in config.toml.
    auto gateway = call("apply_codex_config");
    EXPECT_TRUE(gateway.value("ok", false)) << gateway;
    EXPECT_THAT(testkit::read_file(world.config_toml()), HasSubstr(testkit::GatewayConfig{}.token));

    ConfirmedPlan again(WorkspaceByokPlan::pro);  // the gateway's answer named no plan
    ASSERT_TRUE(codex_config::apply_byok_config("https://own.example/v1", "sk-own", {"own-model"}, "pro"));
    // The flag marks the member's channel as the one in force. Storing another access token is
    // enough to clear it, with no apply in between, so a channel does not carry over into the next
    // session.
    EXPECT_TRUE(codex_config::BYOK_CHANNEL_IN_FORCE.load());
    ASSERT_TRUE(account::keychain_set(account::access_token_key, "at-new"));
    EXPECT_FALSE(codex_config::BYOK_CHANNEL_IN_FORCE.load());
}

// The channel marker line is the app's as much as the provider block: the give-back takes both away.
TEST(ByokChannelsApply, TheGiveBackReturnsTheFileWithoutTheMarkerLine) {
    SyncWorld world;
    ConfirmedPlan plan(WorkspaceByokPlan::pro);
    // The CRLF line ends and the comment make the comparison strict: a give-back that normalised
    // line ends or rebuilt the file from parsed values would not return these bytes.
    const std::string original = "# mine\r\napproval_policy = \"never\"\r\n";
    testkit::write_file(world.config_toml(), original);
    ASSERT_TRUE(codex_config::apply_byok_channels({channel("c1")}, "pro"));
    // Shows that the marker was really written; without this the final comparison could pass on a
    // file that had never changed.
    ASSERT_THAT(testkit::read_file(world.config_toml()), HasSubstr("# quarn channel "));
    ASSERT_TRUE(codex_config::revert_to_native());
    EXPECT_EQ(testkit::read_file(world.config_toml()), original);
}
