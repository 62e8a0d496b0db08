// a3_acceptance.hpp — the native-artifact receipt fixture.
// A harness starts the executable with QUARN_A3_* variables and "--quarn-a3-fixture" to learn which
// revision and artifacts the build ran with and whether its Codex home sat inside the fixture root.
// Such a process never starts the app: it checks its environment, writes one receipt and ends.
// Codex home files are never read or written; only its folder may be created.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.hpp"

namespace quarn::history::a3_acceptance {

struct Artifact {
    std::string id{};
    std::string version{};
    std::string sha256{};
    std::uint64_t size_bytes = 0;

    json::Record to_json() const;
};

// The receipt; to_json keeps the members in file order.
struct Receipt {
    std::string source_sha{};
    std::string compiled_source_sha{};
    std::string app_sha256{};
    std::string codex_sha256{};
    bool isolated = false;
    std::vector<Artifact> artifact_versions{};
    std::string status = "fail";
    std::optional<std::string> failure_class{};

    json::Record to_json() const;
};

// QUARN_A3_ACCEPTANCE is exactly "true" and one argument (after the program name) is exactly
// "--quarn-a3-fixture". Asked only after the A1 fixture declined.
bool requested(const std::vector<std::string>& args);

// Runs the checks and writes the receipt to QUARN_A3_OUTPUT when that is set; the exit status of the
// process, always 0.
int run();

// Whether `path` lies inside `root`, compared component by component after resolving ".." lexically:
// "/r/ab" is not inside "/r/a", nor is "/r/../x" inside "/r".
bool is_inside(std::string_view path, std::string_view root);

// Replaces the file through a synced temporary sibling; every failure is silent.
void write_atomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quarn::history::a3_acceptance
