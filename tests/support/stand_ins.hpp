// stand_ins.hpp — recording stand-ins for the system tools the app runs by name.
// Each stand-in is a bash script in a private folder put first on PATH: it appends its argv to a log
// and then runs the body the test gave it (print an answer, exit with a status, sleep).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_home.hpp"

namespace quarn::testkit {

class StandIns {
public:
    StandIns();  // creates the folder and puts it first on PATH until destroyed

    // (Re)writes the stand-in `name`; `body` is bash run after the call is recorded, "$@" intact.
    void add(const std::string& name, const std::string& body = "exit 0");

    // The argv (without the program name) of every call so far, oldest first.
    std::vector<std::vector<std::string>> calls(const std::string& name) const;

    const std::filesystem::path& dir() const { return m_bin; }

private:
    TempDir m_dir;
    std::filesystem::path m_bin;
    ScopedEnv m_env;
};

}  // namespace quarn::testkit
