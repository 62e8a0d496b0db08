// Handing the curated marketplace to a stand-in Codex command line: the texts of each way the command
// line can fail, the remote manifest's token refresh, and a world that moved before the apply step.
#include <gmock/gmock.h>

#include <sys/stat.h>

#include <functional>

#include "account/auth_session.hpp"
#include "account/handoff.hpp"
#include "account/keychain.hpp"
#include "account/workspace_selection.hpp"
#include "codex_config/marketplace/commands.hpp"
#include "codex_config/marketplace/registration.hpp"
#include "codex_config/sync/config_sync_context.hpp"
#include "marketplace_kit.hpp"
#include "platform/base/utf8.hpp"
#include "support/poison.hpp"
#include "support/stand_ins.hpp"
#include "voice/start_admission.hpp"

using namespace quarn;
using namespace std::chrono_literals;
using codex_config::register_quarn_marketplace;
using codex_config::register_quarn_marketplace_remote;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testkit::MarketplaceWorld;
using testkit::Reply;

namespace {

// Start of the success text of a remote registration; the full text ends with the path of the
// snapshot folder.
constexpr std::string_view registered_remote = "已注册 quarn-curated（私有 API 源）→ ";

// A marketplace world whose `codex` is a shell script that notes its calls. Tests change what the
// script does with codex(), start a registration directly or through call(), and then read the
// noted arguments back through adds() or tools.calls().
struct StandInWorld : MarketplaceWorld {
    testkit::StandIns tools;
    shell::CommandHandlers handlers;

    StandInWorld() {
        codex_config::bind_marketplace_commands(handlers);
        // The default command line succeeds without printing anything, so a test replaces it just
        // when the outcome or the output matters.
        codex("exit 0");
    }
    void codex(const std::string& body) { tools.add("codex", body); }
    // Only the registrations: the read-back audit runs the command line too.
    std::vector<std::vector<std::string>> adds() const {
        std::vector<std::vector<std::string>> found;
        // The noted arguments leave out the program name: `codex plugin marketplace add <folder>`
        // is kept as plugin, marketplace, add, folder. Index 1 therefore tells it from `codex
        // plugin list`, and the size check covers calls too short to have that index.
        for (auto& call : tools.calls("codex"))
            if (call.size() >= 2 && call[1] == "marketplace") found.push_back(call);
        return found;
    }
    // Runs a command by its registered name with a JSON body, so the binding and the encoding of
    // the answer are tested along with the registration itself.
    shell::Answer call(std::string_view name, json::Record body = json::Record::object()) {
        return shell::dispatch(handlers, name, shell::CallBody::from_json(std::move(body)), page);
    }
    std::shared_ptr<testkit::FakeHost> page = std::make_shared<testkit::FakeHost>();

    void serve_manifest(const std::vector<Reply>& replies) {
        // The base constructor has already set a manifest reply for this path. The empty handler
        // goes in before the replies of the test, which are then queued in the order given.
        admin.on("GET", testkit::marketplace_path, testkit::Handler());
        for (const auto& reply : replies) admin.on("GET", testkit::marketplace_path, reply);
    }
    // A registration that stopped early must leave none of its three traces: a marketplace call,
    // an activity record, or a curated source other than the one the base constructor put in
    // place. Snapshot folders are checked separately, because some failures keep one.
    void expect_nothing_registered() const {
        EXPECT_THAT(adds(), IsEmpty());
        EXPECT_THAT(activity_lines(), IsEmpty());
        EXPECT_EQ(codex_config::quarn_curated_source(), earlier_source);
    }
};

// Unwraps an answer whose JSON is a single string. Anything else comes back as a marked text, so a
// comparison fails with the real answer in its message instead of throwing.
std::string text_of(const shell::Answer& answer) {
    auto value = json::parse(answer.json);
    return value && value->is_string() ? value->get<std::string>() : "<not a text: " + answer.json + ">";
}

// An unexpected success also becomes a text, which can't equal an expected error and shows up in
// the failure message.
std::string error_of(const Result<std::string>& result) {
    return result ? "<succeeded: " + *result + ">" : result.error();
}

// ASSERT_TRUE needs a function returning void, so this wrapper lets the lambdas in the case tables
// use it. A failure marks the test as failed but returns from this function alone; the caller
// carries on.
void must(const Result<void>& done) {
    ASSERT_TRUE(done) << done.error();
}

}  // namespace

TEST(RegisterMarketplace, RegistersTheResourceFolderAndNothingElse) {
    StandInWorld world;
    testkit::write_marketplace_folder(world.resource, {"docs"});
    // Fails unless its standard input is empty and already closed.
    world.codex("[ -z \"$(cat)\" ] || exit 9; echo 'Added marketplace'");

    auto answer = world.call("register_quarn_marketplace");
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(text_of(answer), "已注册 quarn-curated（来源 " + world.resource.string() + "）");
    // Compares all calls rather than adds(), so an extra run such as a read-back audit would fail
    // here.
    EXPECT_THAT(world.tools.calls("codex"),
                ElementsAre(ElementsAre("plugin", "marketplace", "add", world.resource.string())));
    // Registering the resource folder leaves the curated source as it was and writes no record;
    // the remote registration changes both.
    EXPECT_EQ(codex_config::quarn_curated_source(), world.earlier_source);
    EXPECT_THAT(world.activity_lines(), IsEmpty());
}

// At first both the command line and the resource folder are missing, and the error names the
// command line, which shows the order of the two checks.
TEST(RegisterMarketplace, LooksForTheCommandLineFirstAndRunsNothingWithoutTheFolder) {
    StandInWorld world;
    std::filesystem::remove(world.tools.dir() / "codex");
    EXPECT_EQ(error_of(register_quarn_marketplace(world.app())), codex_config::no_codex_cli);

    // With the command line back, the folder is the one thing missing. The empty call list below
    // shows that its absence is noticed before anything is run.
    world.codex("exit 0");
    EXPECT_EQ(error_of(register_quarn_marketplace(world.app())), codex_config::no_marketplace_resource);
    EXPECT_THAT(world.tools.calls("codex"), IsEmpty());
}

TEST(RegisterMarketplace, EachWayTheCommandLineFailsHasItsText) {
    StandInWorld world;
    testkit::write_marketplace_folder(world.resource, {"docs"});
    const std::string failed = "codex marketplace add 失败: ";
    struct Case {
        const char* name;
        std::string body;  // empty: a program that cannot be started
        std::string expected;
    };
    // The reported text is the prefix plus the trimmed error output. Two leading spaces and the
    // final line feed disappear, standard output is never quoted, and a death by signal with no
    // message leaves the bare prefix. The byte written as octal 377 can't occur in UTF-8, so one
    // replacement character stands in for it. In the hanging cases `exec` puts sleep in place of
    // the shell, so the process that was started is the one that hangs.
    const Case cases[] = {
        {"cannot_start", "", "调用 codex 失败（确认已安装 Codex）: No such file or directory"},
        {"message_ends_in_a_line_feed", "printf '  already added from a different source\\n' >&2; exit 1",
         failed + "already added from a different source"},
        {"empty_error_output", "echo 'some output' ; exit 1", failed},
        {"invalid_utf8", "printf 'bad \\377 byte\\n' >&2; exit 2",
         failed + "bad " + std::string(utf8::replacement_character) + " byte"},
        {"killed_by_a_signal", "kill -TERM $$", failed},
        {"hangs", "exec sleep 60", failed + "超时（300 ms 后已终止）"},
        {"hangs_after_a_message", "echo 'cloning' >&2; exec sleep 60", failed + "超时（300 ms 后已终止）: cloning"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.body.empty()) {
            // The script exists and is executable, so it can be found, but its interpreter doesn't
            // exist. Starting it then fails with "No such file or directory". Without the execute
            // permission the case would test something else.
            auto script = world.tools.dir() / "codex";
            testkit::write_file(script, "#!/nonexistent/interpreter\n");
            ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
        } else {
            world.codex(c.body);
        }
        // The short limit ends the sleeping cases long before their 60 seconds, and its value
        // appears in their expected texts.
        auto text = error_of(register_quarn_marketplace(world.app(), 300ms));
        EXPECT_EQ(text, c.expected);
    }
    EXPECT_THAT(world.activity_lines(), IsEmpty());
}

// The same manifest is registered twice. Both runs share one snapshot folder, yet each fetches the
// manifest, calls the command line and leaves a record of its own.
TEST(RegisterMarketplaceRemote, RegistersTheSnapshotAndRecordsEachRegistration) {
    StandInWorld world;
    const std::string manifest = testkit::curated_manifest({"docs", "notes"});
    std::vector<std::string> answers;
    for (int run = 0; run < 2; ++run) {
        auto answer = world.call("register_quarn_marketplace_remote", {{"adminUrl", world.base()}});
        ASSERT_TRUE(answer.ok) << answer.json;
        answers.push_back(text_of(answer));
    }
    auto folders = world.snapshot_folders();
    ASSERT_EQ(folders.size(), 1u);
    const auto& folder = folders[0];
    // The snapshot holds the manifest exactly as the server sent it.
    EXPECT_EQ(testkit::read_file(folder / ".agents/plugins/marketplace.json"), manifest);
    EXPECT_THAT(answers, ElementsAre(std::string(registered_remote) + folder.string(),
                                     std::string(registered_remote) + folder.string()));
    // Filtered through adds() because a successful remote registration is followed by an audit
    // that runs `codex` as well.
    EXPECT_THAT(world.adds(), ElementsAre(ElementsAre("plugin", "marketplace", "add", folder.string()),
                                          ElementsAre("plugin", "marketplace", "add", folder.string())));
    EXPECT_EQ(codex_config::quarn_curated_source(), folder);

    auto records = world.records("skill.download");
    ASSERT_EQ(records.size(), 2u);
    for (auto& record : records) {
        EXPECT_EQ(record["summary"], "注册 quarn-curated 私有源");
        EXPECT_EQ(record["status"], "ok");
        EXPECT_EQ(record["payload"]["source"], "quarn-curated");
        EXPECT_FALSE(record.contains("error"));
    }
    auto requests = world.admin.requests_to(testkit::marketplace_path);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("authorization"), "Bearer at-1");
    // Neither the configuration nor the auth stub is the registration's to write.
    EXPECT_FALSE(std::filesystem::exists(world.config_toml()));
    EXPECT_FALSE(std::filesystem::exists(world.auth_json()));
}

TEST(RegisterMarketplaceRemote, ManifestRequestAfterAnExpiredToken) {
    struct Case {
        const char* name;
        std::vector<Reply> replies;
        std::optional<std::string> error;  // none: registered
        bool prefix_only;
        std::size_t refreshes;
    };
    // A 401 leads to one token refresh and one repeat of the request; a second 401 is final, so
    // there is no loop. A 500 is reported at once, and its text is compared by prefix because
    // details follow.
    const Case cases[] = {
        {"refreshed",
         {Reply::json("{}", 401), Reply::json(testkit::curated_manifest({"docs"}))},
         std::nullopt,
         false,
         1},
        {"unauthorized_twice", {Reply::json("{}", 401), Reply::json("{}", 401)}, "鉴权失败（请重新登录）", false, 1},
        {"other_failure_is_not_refreshed", {Reply::json("{}", 500)}, "marketplace 请求失败: ", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandInWorld world;
        // The refresh reply is on offer in every case, so a count of zero means that no refresh
        // was attempted.
        world.admin.on("POST", testkit::refresh_path, Reply::json(R"({"access":"at-2","refresh":"rt-2"})"));
        world.serve_manifest(c.replies);
        auto result = register_quarn_marketplace_remote(world.base());
        EXPECT_EQ(world.admin.requests_to(testkit::refresh_path).size(), c.refreshes);
        if (!c.error) {
            ASSERT_TRUE(result) << result.error();
            auto requests = world.admin.requests_to(testkit::marketplace_path);
            // The first request got the 401, and the second carried the new token from the refresh
            // reply.
            ASSERT_EQ(requests.size(), 2u);
            EXPECT_EQ(requests[1].header("authorization"), "Bearer at-2");
            EXPECT_EQ(world.records("skill.download").size(), 1u);
            continue;
        }
        if (c.prefix_only)
            EXPECT_THAT(error_of(result), StartsWith(*c.error));
        else
            EXPECT_EQ(error_of(result), *c.error);
        EXPECT_THAT(world.snapshot_folders(), IsEmpty());
        world.expect_nothing_registered();
    }
}

TEST(RegisterMarketplaceRemote, WithoutASessionNothingIsRequested) {
    StandInWorld world;
    (void)world.store->remove("access_token");
    EXPECT_EQ(error_of(register_quarn_marketplace_remote(world.base())), account::not_signed_in_no_access);
    // Looks at requests to all paths, so an attempt to refresh the token would fail the test too.
    EXPECT_THAT(world.admin.requests(), IsEmpty());
    world.expect_nothing_registered();
}

// Each change happens inside the server's manifest handler: after the registration has begun and
// sent its request, but before it has the reply. The registration must notice that the world moved
// and stop before it writes a snapshot.
TEST(RegisterMarketplaceRemote, AChangeWhileTheManifestIsFetchedWritesNothing) {
    struct Case {
        const char* name;
        const char* workspace;  // stored as active before the registration starts; empty: none
        std::function<void(MarketplaceWorld&)> change;
        std::string_view expected;
    };
    const Case cases[] = {
        {"sign_in_again", "", [](MarketplaceWorld&) { must(account::save_tokens("at-2", "rt-2")); },
         account::session_changed},
        {"sign_out", "", [](MarketplaceWorld&) { must(account::keychain_delete(account::refresh_token_key)); },
         account::session_changed},
        {"workspace_switched", "a1",
         [](MarketplaceWorld&) { must(account::keychain_set(account::active_workspace_key, "b2")); },
         account::workspace_selection_stale},
        {"handoff_marker_written", "", [](MarketplaceWorld& world) { world.write_handoff(); },
         codex_config::local_intent_changed},
        {"chatgpt_mode_switched_on", "",
         [](MarketplaceWorld&) { must(account::keychain_set(account::chatgpt_login_mode_key, "1")); },
         codex_config::local_intent_changed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandInWorld world;
        // Tests the first character, so an empty string means that no workspace is stored. The
        // switching case needs a1 in place beforehand for b2 to count as a change.
        if (*c.workspace) {
            ASSERT_TRUE(account::keychain_set(account::active_workspace_key, c.workspace));
        }
        world.admin.on("GET", testkit::marketplace_path, testkit::Handler());
        world.admin.on("GET", testkit::marketplace_path, [&](const testkit::RecordedRequest&) {
            c.change(world);
            // The manifest is a valid one, leaving the change as the sole reason to fail.
            return Reply::json(testkit::curated_manifest({"docs"}));
        });
        EXPECT_EQ(error_of(register_quarn_marketplace_remote(world.base())), c.expected);
        // Stricter than an empty snapshot_folders(), which also returns nothing when the directory
        // is there but has no entries.
        EXPECT_FALSE(std::filesystem::exists(world.snapshots()));
        world.expect_nothing_registered();
    }
}

// The counterpart of the test above: a handoff marker or ChatGPT mode that is already there at the
// start is accepted, and just a change to it during the fetch stops the registration.
TEST(RegisterMarketplaceRemote, HandoffAndChatgptModeDoNotStopIt) {
    const struct {
        const char* name;
        std::function<void(StandInWorld&)> set_up;
    } cases[] = {
        {"handoff_marker", [](StandInWorld& world) { world.write_handoff(); }},
        {"chatgpt_mode", [](StandInWorld& world) { (void)world.store->set("chatgpt_login_mode", "1"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandInWorld world;
        c.set_up(world);
        auto result = register_quarn_marketplace_remote(world.base());
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(world.adds().size(), 1u);
        EXPECT_EQ(world.records("skill.download").size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(world.config_toml()));
    }
}

TEST(RegisterMarketplaceRemote, FailuresAfterTheFetchActivateNothing) {
    struct Case {
        const char* name;
        std::optional<std::string> codex;  // none: no command line
        std::string manifest;
        std::string expected;
        // The snapshot is written before the command line is looked up, so it stays on disk when
        // `codex` fails or is missing. A rejected manifest never gets that far.
        bool snapshot_kept;
    };
    const std::string manifest = testkit::curated_manifest({"docs"});
    const Case cases[] = {
        {"failing_command_line", "echo 'refused' >&2; exit 1", manifest, "codex marketplace add 失败: refused", true},
        {"no_command_line", std::nullopt, manifest, std::string(codex_config::no_codex_cli), true},
        // Only the caller hears of it: the ensure flow would record the rejection.
        {"invalid_manifest", "exit 0", R"({"name":"other","plugins":[]})", "marketplace name 必须是 quarn-curated",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandInWorld world;
        world.serve_manifest({Reply::json(c.manifest)});
        if (c.codex)
            world.codex(*c.codex);
        else
            std::filesystem::remove(world.tools.dir() / "codex");
        EXPECT_EQ(error_of(register_quarn_marketplace_remote(world.base())), c.expected);
        EXPECT_EQ(world.snapshot_folders().size(), c.snapshot_kept ? 1u : 0u);
        // No read-back audit either: it would run `codex plugin list` and leave its own record.
        EXPECT_EQ(world.tools.calls("codex").size(), c.codex && c.snapshot_kept ? 1u : 0u);
        EXPECT_THAT(world.activity_lines(), IsEmpty());
        // Even where the snapshot stays on disk, it doesn't become the curated source; that takes
        // a successful command line.
        EXPECT_EQ(codex_config::quarn_curated_source(), world.earlier_source);
    }
}

// The manifest and the command line are both good here, so the poisoned lock alone stops the
// registration, before a snapshot is written and with the lock's own error text.
TEST(RegisterMarketplaceRemote, PoisonedStartAdmissionRegistersNothing) {
    StandInWorld world;
    testkit::poison(voice::START_ADMISSION);
    EXPECT_EQ(error_of(register_quarn_marketplace_remote(world.base())), voice::start_admission_poisoned);
    EXPECT_THAT(world.snapshot_folders(), IsEmpty());
    world.expect_nothing_registered();
}
