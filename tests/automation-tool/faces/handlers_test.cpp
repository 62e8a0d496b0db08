// The MCP tool handlers in process: how arguments are read and what each call answers.
#include "mcp/handlers.hpp"

#include <gmock/gmock.h>
#include <stdlib.h>
#include <time.h>

#include "automation/list.hpp"
#include "support/temp_home.hpp"

namespace quarn::automation::mcp {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

// A create, update or delete that changed something ends its answer with this note; a list, and a
// delete that found nothing, do not.
const std::string note = "\n注意：Codex 只在启动时加载定时任务，请重启 Codex 使本次改动生效。";

json::Map args(std::string_view text) {
    return json::parse(text).value();
}

// The handlers run inside the test process, so the zone must be set here. Without tzset the C
// library may go on using a zone it read earlier.
class Handlers : public ::testing::Test {
protected:
    Handlers() {
        home.env().set("TZ", "UTC");
        tzset();
    }
    // gtest builds a new fixture for each TEST_F, so every test starts from its own home.
    testkit::TempHome home;
};

// Values of another type read as empty strings instead of failing the call, and keys match by
// exact case: "Name" is ignored here. Of cwds only the strings stay, in order and with duplicates:
// [1,"/a",null,"/b","/a"] becomes "/a", "/b", "/a".
TEST(InputFromRequest, TakesStringsAsSentAndNothingElse) {
    Input in = inputFromRequest(args(R"({"id":"i","name":"   ","prompt":5,"rrule":true,"model":null,
        "reasoning_effort":["x"],"target_type":{"a":1},"project_id":" P ","Name":"case","cwds":[1,"/a",null,"/b","/a"]})"));
    EXPECT_EQ(in.ID, "i");
    EXPECT_EQ(in.Name, "   ");
    EXPECT_EQ(in.Prompt, "");
    EXPECT_EQ(in.RRule, "");
    EXPECT_EQ(in.Model, "");
    EXPECT_EQ(in.ReasoningEffort, "");
    EXPECT_EQ(in.TargetType, "");
    EXPECT_EQ(in.ProjectID, " P ");
    EXPECT_THAT(in.Cwds, ElementsAre("/a", "/b", "/a"));

    // A lone string is not wrapped into a list of one, while empty strings inside a list are kept.
    EXPECT_THAT(inputFromRequest(args(R"({"cwds":"/a"})")).Cwds, IsEmpty());
    EXPECT_THAT(inputFromRequest(args(R"({"cwds":["", ""]})")).Cwds, ElementsAre("", ""));
    // Arguments that are no object read as an empty input. The array holds "name" so that an
    // element cannot pass for a key.
    for (const char* whole : {"null", "[\"name\"]", "\"text\"", "3"}) {
        SCOPED_TRACE(whole);
        Input none = inputFromRequest(args(whole));
        EXPECT_EQ(none.ID, "");
        EXPECT_THAT(none.Cwds, IsEmpty());
    }
}

TEST_F(Handlers, MissingFieldsAreRefusedBeforeTheStore) {
    struct Case {
        const char* name;
        ToolResult (*handler)(const json::Map&);
        const char* arguments;
        const char* text;
    };
    const Case cases[] = {
        {"create, no arguments", handleCreate, "null", "name, prompt and rrule are required"},
        {"create, array", handleCreate, "[1]", "name, prompt and rrule are required"},
        {"create, name a number", handleCreate, R"({"name":5,"prompt":"p","rrule":"FREQ=DAILY"})",
         "name, prompt and rrule are required"},
        {"create, name true", handleCreate, R"({"name":true,"prompt":"p","rrule":"FREQ=DAILY"})",
         "name, prompt and rrule are required"},
        {"update, no id", handleUpdate, R"({"name":"n"})", "id is required"},
        {"update, id a number", handleUpdate, R"({"id":7})", "id is required"},
        {"delete, array", handleDelete, "[\"x\"]", "id is required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolResult result = c.handler(args(c.arguments));
        EXPECT_EQ(result.text, c.text);
        EXPECT_TRUE(result.isError);
    }
    // The folder of the database is still absent, so none of the refused calls opened the store.
    EXPECT_FALSE(std::filesystem::exists(home.codex_home() / "sqlite"));
}

// The steps build on each other: x1 is created, updated, listed and deleted, so moving one changes
// what the later ones find.
TEST_F(Handlers, CreateListUpdateDelete) {
    ToolResult list = handleList(args("[]"));
    EXPECT_EQ(list.text, "当前没有定时任务。");
    EXPECT_FALSE(list.isError);

    // A name of three spaces passes the required check, which refuses only an empty one.
    ToolResult created =
        handleCreate(args(R"({"id":"x1","name":"   ","prompt":"p","rrule":"FREQ=DAILY;BYHOUR=9;BYMINUTE=0",
        "cwds":["/a","/b"]})"));
    EXPECT_FALSE(created.isError) << created.text;
    // The date follows the real clock, so only its shape is matched; the time is fixed by BYHOUR=9
    // and BYMINUTE=0.
    EXPECT_THAT(created.text, MatchesRegex("已创建定时任务「   」\\(id=x1\\)，首次触发 [0-9]{4}-[0-9]{2}-[0-9]{2} "
                                           "09:00（本地时间）。\n注意：Codex 只在启动时加载定时任务，请重启 Codex "
                                           "使本次改动生效。"));
    auto stored = Get(home.codex_home().string(), "x1");
    // The outer test is for a failed read, the inner one for an id that is not stored.
    ASSERT_TRUE(stored && *stored);
    // No project_id was sent, so the first of cwds, "/a", became the project.
    EXPECT_EQ((*stored)->ProjectID, "/a");

    ToolResult updated = handleUpdate(args(R"({"id":"x1","target_type":"chat","name":"New"})"));
    EXPECT_EQ(updated.text, "已更新定时任务「New」(id=x1)。" + note);
    EXPECT_FALSE(updated.isError);
    EXPECT_EQ((*Get(home.codex_home().string(), "x1"))->TargetType, "chat");
    // An id alone is a valid update that changes nothing: the name is still the one set before.
    EXPECT_EQ(handleUpdate(args(R"({"id":"x1"})")).text, "已更新定时任务「New」(id=x1)。" + note);

    ToolResult missing = handleUpdate(args(R"({"id":"nope"})"));
    EXPECT_EQ(missing.text, "update failed: automation \"nope\" not found");
    EXPECT_TRUE(missing.isError);

    EXPECT_THAT(
        handleList(args("null")).text,
        MatchesRegex(
            "共 1 个定时任务：\n- \\[ACTIVE\\] New \\(id=x1\\) rrule=FREQ=DAILY;BYHOUR=9;BYMINUTE=0 下次=[-0-9]+ "
            "09:00\n"));

    EXPECT_EQ(handleDelete(args(R"({"id":"x1"})")).text, "已删除定时任务 id=x1。" + note);
    // Deleting twice is no error, unlike updating an id that does not exist.
    ToolResult again = handleDelete(args(R"({"id":"x1"})"));
    EXPECT_EQ(again.text, "未找到 id=x1 的定时任务（可能已删除）。");
    EXPECT_FALSE(again.isError);

    // The id becomes a folder name, and ".." would point at the parent folder.
    ToolResult bad_id = handleDelete(args(R"({"id":".."})"));
    EXPECT_EQ(bad_id.text, "delete failed: invalid automation id \"..\": must be one plain path component");
    EXPECT_TRUE(bad_id.isError);
    ToolResult no_project = handleCreate(args(R"({"name":"n","prompt":"p","rrule":"FREQ=DAILY","cwds":[]})"));
    EXPECT_THAT(no_project.text, ::testing::StartsWith("create failed: create: project automation 必须指定"));
    EXPECT_TRUE(no_project.isError);
}

}  // namespace
}  // namespace quarn::automation::mcp
