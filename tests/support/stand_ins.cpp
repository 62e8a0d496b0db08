/*
 * Puts a private folder of scripts first on PATH and reads back the log that each script keeps of
 * its calls. add() and calls() agree on the log's name and on its format, so a change to the
 * record written by the script needs the same change in the parser.
 */
#include "support/stand_ins.hpp"

#include <sys/stat.h>

#include <cstdlib>

namespace quarn::testkit {

StandIns::StandIns() : m_bin(m_dir.path() / "bin") {
    std::filesystem::create_directories(m_bin);
    const char* path = std::getenv("PATH");
    m_env.set("PATH", m_bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
}

void StandIns::add(const std::string& name, const std::string& body) {
    auto script = m_bin / name;
    auto log = m_dir.path() / (name + ".calls");
    // One record per call: the argument count, then each argument, all NUL-terminated; a lock keeps
    // records of concurrent calls whole.
    write_file(script, "#!/bin/bash\n"
                       "{ flock 9; printf '%s\\0' \"$#\" \"$@\" >>'" + log.string() + "'; } 9>>'" + log.string() +
                           ".lock'\n" + body + "\n");
    ::chmod(script.c_str(), 0755);
}

// A count leads each record because NULs alone don't show where a call ends. A call with "a" and
// an empty argument is stored as "2", "a", "" and comes back as those two arguments. A tool that
// was never called has no log and gives an empty list.
std::vector<std::vector<std::string>> StandIns::calls(const std::string& name) const {
    auto log = m_dir.path() / (name + ".calls");
    if (!std::filesystem::exists(log)) return {};
    std::string data = read_file(log);
    std::vector<std::string> fields;
    for (std::size_t start = 0; start < data.size();) {
        auto end = data.find('\0', start);
        if (end == std::string::npos) break;
        fields.push_back(data.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::vector<std::string>> out;
    for (std::size_t i = 0; i < fields.size();) {
        std::size_t count = std::stoul(fields[i++]);
        // The bound keeps a last record with fewer fields than its count inside the vector.
        std::vector<std::string> call(fields.begin() + static_cast<long>(i),
                                      fields.begin() + static_cast<long>(std::min(fields.size(), i + count)));
        i += count;
        out.push_back(std::move(call));
    }
    return out;
}

}  // namespace quarn::testkit
