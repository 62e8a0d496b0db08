#include "commands/activity_log.hpp"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <thread>

#include "support/temp_home.hpp"

using namespace quarn;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

std::vector<json::Record> read_records(const testkit::TempHome& home) {
    std::vector<json::Record> out;
    for (const std::string& line : testkit::read_lines(home.codex_home() / "quarn-activity.jsonl"))
        out.push_back(json::Record::parse(line));
    return out;
}

}  // namespace

TEST(ActivityLog, DefaultKeysFollowTypeAndStatusExactly) {
    struct Case {
        const char *type, *status, *origin;
        json::Map stage;
    };
    const Case cases[] = {
        {"config.sync", "failed", "quarn_config", "config_readback"},
        {"config.sync", "ok", "quarn_config", nullptr},
        {"catalog.plugin.readback", "failed", "quarn_plugin_readback", "plugin_readback"},
        {"catalog_active_plugin_stale", "ok", "quarn_plugin_readback", nullptr},
        {"catalog", "failed", "local_client", "local_runtime"},
        {"Catalog.plugin", "failed", "local_client", "local_runtime"},
        {"model.test", "FAILED", "local_client", nullptr},
        {"Config.sync", "failed", "local_client", "local_runtime"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.status);
        testkit::TempHome home;
        shell::record_activity(c.type, "s", c.status, json::Map::object());
        auto record = read_records(home).at(0);
        const auto& payload = record["payload"];
        EXPECT_EQ(payload["diagnostic_origin"], c.origin);
        EXPECT_EQ(payload["failure_stage"], json::Record::parse(json::dump(c.stage)));
        EXPECT_EQ(payload["gateway_request_id_state"], "unavailable");
        EXPECT_EQ(payload["gateway_request_id_reason"], "not_an_llm_transport_event");
    }
}

TEST(ActivityLog, LineShapeOrderAndRedaction) {
    testkit::TempHome home;
    json::Map payload = {{"Prompt", "tell me a secret"},
                         {"detail", {{"Messages", json::Map::array({"a"})}, {"input_tokens", 12}}},
                         {"zeta", "Authorization: Bearer abc.def-123"},
                         {"diagnostic_origin", nullptr}};
    shell::record_activity("config.sync", "已同步", "ok", payload);
    shell::record_activity("client.error", "boom", "failed", "token=hunter2", "refresh_token=xyz failed");

    std::string text = testkit::read_file(home.codex_home() / "quarn-activity.jsonl");
    EXPECT_THAT(text, Not(HasSubstr("hunter2")));
    EXPECT_THAT(text, Not(HasSubstr("abc.def-123")));
    EXPECT_THAT(text, Not(HasSubstr("xyz")));
    EXPECT_THAT(text, Not(HasSubstr("tell me")));

    auto records = read_records(home);
    ASSERT_EQ(records.size(), 2u);
    std::vector<std::string> keys;
    for (auto& [key, value] : records[0].items()) keys.push_back(key);
    EXPECT_THAT(keys, ::testing::ElementsAre("id", "ts", "type", "summary", "status", "payload"));
    EXPECT_THAT(records[0]["id"].get<std::string>(), ::testing::MatchesRegex("[0-9a-f]{32}"));
    EXPECT_THAT(records[0]["ts"].get<std::string>(), ::testing::EndsWith("Z"));
    const auto& p = records[0]["payload"];
    EXPECT_EQ(p["Prompt"], "<omitted>");
    EXPECT_EQ(p["detail"]["Messages"], "<omitted>");
    EXPECT_EQ(p["detail"]["input_tokens"], 12);
    EXPECT_TRUE(p["diagnostic_origin"].is_null()) << "an existing value, even null, is kept";
    std::vector<std::string> payload_keys;
    for (auto& [key, value] : p.items()) payload_keys.push_back(key);
    EXPECT_TRUE(std::is_sorted(payload_keys.begin(), payload_keys.end()));

    EXPECT_TRUE(records[1]["payload"].is_string()) << "no default keys on a non-object payload";
    ASSERT_TRUE(records[1].contains("error"));
    EXPECT_THAT(records[1]["error"].get<std::string>(), HasSubstr("failed"));
    EXPECT_THAT(text, Not(HasSubstr("\": "))) << "compact JSON";
    EXPECT_EQ(text.back(), '\n');
}

TEST(ActivityLog, ConcurrentWritersLeaveWholeLines) {
    testkit::TempHome home;
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < 500; ++i)
                shell::record_activity("model.test", "writer " + std::to_string(t), "ok",
                                       {{"i", i}, {"pad", std::string(300, 'x')}});
        });
    for (auto& w : writers) w.join();
    auto records = read_records(home);  // every line must parse on its own
    EXPECT_EQ(records.size(), 8u * 500u);
}

// A pipe in the file's place takes a long line in pieces as its reader drains it, as a full disk or a
// signal can make a file do: lines of different threads must still not mix.
TEST(ActivityLog, LinesStayWholeWhenTheFileTakesThemInPieces) {
    testkit::TempHome home;
    auto path = home.codex_home() / "quarn-activity.jsonl";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    int reader = ::open(path.c_str(), O_RDWR | O_CLOEXEC);  // never blocks, and keeps the pipe open
    ASSERT_GE(reader, 0);
    constexpr int writers = 6;
    // Texts are cut to their limit on the way in, so a long line takes many of them.
    auto payload = [](char letter) {
        json::Map out = json::Map::object();
        for (int i = 0; i < 400; ++i) out["k" + std::to_string(i)] = std::string(1500, letter);
        return out;
    };
    std::string text;
    std::thread drain([&] {
        char buffer[4096];
        for (std::size_t lines = 0; lines < writers;) {
            pollfd ready{reader, POLLIN, 0};
            if (::poll(&ready, 1, 60'000) <= 0) break;
            ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
            // Only the new bytes: counting the whole text at every read made the drain quadratic.
            lines += static_cast<std::size_t>(std::count(buffer, buffer + n, '\n'));
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < writers; ++t)
        threads.emplace_back([&payload, t] {
            shell::record_activity("model.test", "writer", "ok", payload(static_cast<char>('a' + t)));
        });
    for (auto& t : threads) t.join();
    drain.join();
    ::close(reader);

    std::set<char> seen;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        auto record = json::parse_strict(line);
        ASSERT_TRUE(record) << "a mixed line of " << line.size() << " bytes";
        seen.insert((*record)["payload"]["k0"].get<std::string>().front());
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(writers));
}

TEST(ActivityLog, FailuresGoToStandardErrorOnly) {
    testkit::TempHome home;
    ::testing::internal::CaptureStderr();
    home.env().unset("CODEX_HOME");
    home.env().unset("HOME");
    shell::record_activity("model.test", "s", "ok", nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[quarn] activity: 无法解析 HOME，跳过记录\n");

    home.env().set("CODEX_HOME", (home.root() / "blocked").string());
    testkit::write_file(home.root() / "blocked", "a file, not a folder");
    ::testing::internal::CaptureStderr();
    shell::record_activity("model.test", "s", "ok", nullptr);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::StartsWith("[quarn] activity 打开失败: "));
}

TEST(ActivityLog, SummaryIsRedactedToo) {
    testkit::TempHome home;
    shell::record_activity("auth.session", "sign-in with Authorization: Bearer S3CR3T-d\nfailed", "failed", nullptr);
    std::string summary = read_records(home).at(0)["summary"].get<std::string>();
    EXPECT_THAT(summary, Not(HasSubstr("S3CR3T")));
    EXPECT_THAT(summary, ::testing::StartsWith("sign-in with "));
    EXPECT_THAT(summary, Not(HasSubstr("\n"))) << "one line";
}

TEST(ActivityLog, SecretNamedValuesGoWhateverTheirShape) {
    testkit::TempHome home;
    json::Map payload = {{"token", 73105512},
                         {"password", json::Map::array({"S3CR3T-a"})},
                         {"api_key", {{"value", "S3CR3T-b"}}},
                         {"items", json::Map::array({{{"refresh_token", "S3CR3T-c"}, {"id", 7}}})},
                         {"secret", nullptr},
                         {"password_set", true},
                         {"note", "plain words"}};
    shell::record_activity("auth.session", "sign-in failed", "failed", payload);

    std::string text = testkit::read_file(home.codex_home() / "quarn-activity.jsonl");
    EXPECT_THAT(text, Not(::testing::ContainsRegex("S3CR3T|73105512")));
    auto record = read_records(home).at(0);
    const auto& p = record["payload"];
    for (const char* key : {"token", "password", "api_key"}) EXPECT_EQ(p[key], "<redacted>") << key;
    EXPECT_EQ(p["items"][0]["refresh_token"], "<redacted>");
    EXPECT_EQ(p["items"][0]["id"], 7);
    EXPECT_TRUE(p["secret"].is_null()) << "nothing to hide in a null";
    EXPECT_EQ(p["password_set"], true);
    EXPECT_EQ(p["note"], "plain words");
}

TEST(ActivityLog, FileIsTheUsersAlone) {
    struct Case {
        const char* name;
        std::optional<mode_t> before;
        mode_t after;
    };
    const Case cases[] = {
        {"created", std::nullopt, 0600},
        {"left private", 0600, 0600},
        {"narrowed from a wide file", 0666, 0600},
        {"narrowed from a group-readable file", 0640, 0600},
    };
    mode_t old_mask = ::umask(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempHome home;
        auto file = home.codex_home() / "quarn-activity.jsonl";
        if (c.before) {
            testkit::write_file(file, "");
            ASSERT_EQ(::chmod(file.c_str(), *c.before), 0);
        }
        shell::record_activity("model.test", "s", "ok", nullptr);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after);
    }
    ::umask(old_mask);
}

// A link planted in place of the log would send every record to its target: the record is dropped
// and the target stays as it was.
TEST(ActivityLog, APlantedLinkIsNotWrittenThrough) {
    testkit::TempHome home;
    auto target = home.root() / "elsewhere";
    testkit::write_file(target, "theirs\n");
    std::filesystem::create_symlink(target, home.codex_home() / "quarn-activity.jsonl");
    shell::record_activity("model.test", "s", "ok", nullptr);
    EXPECT_EQ(testkit::read_file(target), "theirs\n");
    EXPECT_TRUE(std::filesystem::is_symlink(home.codex_home() / "quarn-activity.jsonl"));
}
