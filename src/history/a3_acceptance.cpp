#include "history/a3_acceptance.hpp"

#include <unistd.h>
#include <system_error>

#include "history/compiled_source.hpp"
#include "history/file_replace.hpp"
#include "history/launch_values.hpp"
#include "platform/base/env.hpp"

namespace quarn::history::a3_acceptance {
namespace {

namespace fs = std::filesystem;

// A path's components, resolved lexically: a leading "/" and a leading "." are components of their
// own; empty parts (from repeated or trailing separators) and inner "." parts are not; ".." takes back
// the part before it (at "/" it stays at "/"), so "$ROOT/../x" is no longer under $ROOT.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    if (path.starts_with('/')) parts.emplace_back("/");
    bool first = true;
    while (!path.empty()) {
        std::size_t end = path.find('/');
        std::string_view part = path.substr(0, end);
        path = end == std::string_view::npos ? std::string_view() : path.substr(end + 1);
        if (part.empty()) continue;
        if (part == "." && !(first && parts.empty())) continue;
        if (part == ".." && !parts.empty() && parts.back() != "..") {
            if (parts.back() == "/") continue;
            if (parts.back() != ".") {
                parts.pop_back();
                continue;
            }
        }
        parts.push_back(part);
        first = false;
    }
    return parts;
}

bool create_folder(const fs::path& path) {
    std::error_code error;
    fs::create_directories(path, error);
    return !error;
}

// The first check that fails names the receipt's failure class; the folders are created on the way.
std::string failure_class() {
    auto root = env_nonempty("QUARN_A3_ROOT");
    if (!root) return "a3_root_missing";
    auto codex_home = env::text("CODEX_HOME");
    if (!codex_home) return "a3_codex_home_missing";
    if (!is_inside(*codex_home, *root)) return "a3_codex_home_not_isolated";
    if (!create_folder(*codex_home)) return "a3_codex_home_create";
    if (!create_folder(fs::path(*root) / "quarn-cache")) return "a3_cache_root_create";
    if (!compiled_source_sha()) return "a3_compiled_source_sha_missing";
    // This build has no native scenario run; a receipt must not look like a pass without one.
    return "a3_native_scenarios_unavailable";
}

}  // namespace

json::Record Artifact::to_json() const {
    json::Record record = json::Record::object();
    record["id"] = id;
    record["version"] = version;
    record["sha256"] = sha256;
    record["size_bytes"] = size_bytes;
    return record;
}

json::Record Receipt::to_json() const {
    json::Record record = json::Record::object();
    record["schema"] = "quarn-a3-native-v1";
    record["platform"] = "macos";
    record["source_sha"] = source_sha;
    record["compiled_source_sha"] = compiled_source_sha;
    record["app_sha256"] = app_sha256;
    record["codex_sha256"] = codex_sha256;
    record["isolated"] = isolated;
    record["cache_ownership"] = json::Record::object();
    json::Record artifacts = json::Record::array();
    for (const Artifact& artifact : artifact_versions) artifacts.push_back(artifact.to_json());
    record["artifact_versions"] = std::move(artifacts);
    record["scenarios"] = json::Record::array();
    record["controls"] = json::Record::array();
    record["mutations"] = json::Record::array();
    record["status"] = status;
    record["failure_class"] = json::or_null(failure_class);
    return record;
}

bool requested(const std::vector<std::string>& args) {
    if (!env_is_exactly("QUARN_A3_ACCEPTANCE", "true")) return false;
    for (const std::string& arg : args)
        if (arg == "--quarn-a3-fixture") return true;
    return false;
}

int run() {
    try {
        Receipt receipt{
            .source_sha = env_nonempty("QUARN_A3_SOURCE_SHA").value_or("unknown"),
            .compiled_source_sha = std::string(compiled_source_sha().value_or("unknown")),
            .app_sha256 = env_nonempty("QUARN_A3_APP_SHA256").value_or("unknown"),
            .codex_sha256 = env_nonempty("QUARN_A3_CODEX_SHA256").value_or("unknown"),
            .failure_class = failure_class(),
        };
        auto output = env_nonempty("QUARN_A3_OUTPUT");
        if (!output) return 0;
        write_atomic(*output, json::dump(receipt.to_json()) + "\n");
    } catch (...) {
        // Nothing of this fixture may end the process abnormally.
    }
    return 0;
}

bool is_inside(std::string_view path, std::string_view root) {
    auto path_parts = components(path);
    auto root_parts = components(root);
    if (root_parts.size() > path_parts.size()) return false;
    for (std::size_t i = 0; i < root_parts.size(); ++i)
        if (path_parts[i] != root_parts[i]) return false;
    return true;
}

void write_atomic(const fs::path& path, std::string_view bytes) {
    (void)replace_file(path, ".a3-" + std::to_string(::getpid()) + ".tmp", bytes);
}

}  // namespace quarn::history::a3_acceptance
