// store_kit.hpp — a temp Codex home, sample records and the sqlite3 command line for the store tests.
#pragma once

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <string>

#include "automation/record.hpp"
#include "automation/store_paths.hpp"
#include "platform/process.hpp"
#include "support/temp_home.hpp"

namespace quarn::automation::testing {

inline Automation sample(std::string id = "quarn-4e1b9d07a2c6f385") {
    return Automation{
        .ID = std::move(id),
        .Name = "Daily standup notes",
        .Prompt = "Summarise the commits\nand list open items",
        .Status = "ACTIVE",
        .RRule = "FREQ=DAILY;BYHOUR=9;BYMINUTE=0",
        .Model = "",
        .ReasoningEffort = "high",
        .TargetType = "project",
        .ProjectID = "/Users/dev/projects/shop",
        .Cwds = {"/Users/dev/projects/shop"},
        .NextRunAtMs = 1772442000000,
        .CreatedAtMs = 1772414130250,
        .UpdatedAtMs = 1772414130250,
    };
}

// Runs the sqlite3 command line on the database and gives what it printed (a failure fails the test).
inline std::string sql(const std::string& db, const std::string& statement) {
    auto out = process::run({.argv = {"sqlite3", "-batch", db, statement}});
    EXPECT_TRUE(out && out->success()) << (out ? out->err : out.error());
    return out ? out->out : "";
}

inline mode_t mode_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

struct Store {
    testkit::TempHome home;
    std::string codex = home.codex_home().string();
    std::string db = database_path(codex);
    std::string dir(std::string_view id) const { return automations_dir(codex) + "/" + std::string(id); }
};

}  // namespace quarn::automation::testing
