// Vettrin's ai-settings.json: deciding whether it needs the Codex settings, and replacing it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "codex_control/vettrin.hpp"
#include "platform/base/fd_io.hpp"
#include "platform/base/utf8.hpp"
#include "platform/log.hpp"
#include "platform/paths.hpp"
#include "shell/app_roots.hpp"

namespace quarn::codex_control::vettrin {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view settings_file = "ai-settings.json";

std::string errno_text(int error) {
    return std::strerror(error);
}

std::optional<fs::path> raw_env_path(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return fs::path(value);
}

// The default model of the app's catalog: the first entry marked default, else the first entry.
std::optional<std::string> catalog_default_model() {
    // CODEX_HOME replaces the whole ".codex" folder, not its parent, so the home folder is needed
    // only when the variable is unset.
    auto codex_home = raw_env_path("CODEX_HOME");
    if (!codex_home) {
        auto home = shell::home();
        if (!home) return std::nullopt;
        codex_home = *home / ".codex";
    }
    std::ifstream in(*codex_home / "quarn-model-catalog.json", std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    auto catalog = json::parse(text);
    if (!catalog || !catalog->is_object()) return std::nullopt;
    auto models = catalog->find("models");
    if (models == catalog->end() || !models->is_array() || models->empty()) return std::nullopt;
    // The first entry stands until a marked one is found. With entries a, b and c where b and c
    // are both marked, b is chosen because the loop stops there; with none marked it is a.
    const json::Map* chosen = &models->front();
    for (const json::Map& entry : *models) {
        if (!entry.is_object()) continue;
        auto is_default = entry.find("is_default");
        // The type is tested before the value is read, so a mark such as "true" or 1 does not
        // count as a default.
        if (is_default != entry.end() && is_default->is_boolean() && is_default->get<bool>()) {
            chosen = &entry;
            break;
        }
    }
    // The loop skips entries that are not objects, but the first entry was taken unchecked and may
    // still be one of them.
    if (!chosen->is_object()) return std::nullopt;
    auto slug = chosen->find("slug");
    if (slug == chosen->end() || !slug->is_string()) return std::nullopt;
    return slug->get<std::string>();
}

struct Install {
    fs::path data_dir;
    std::vector<fs::path> version_sources;
};

// The override moves the data folder and the version sources together, so settings are not written
// for an install found elsewhere. Otherwise the order decides: first_package_version stops at the
// first source that answers, so the system-wide app goes before the user's own, and in each the
// archive before the unpacked folder.
std::optional<Install> locate_install() {
    if (auto data_dir = raw_env_path("QUARN_VETTRIN_DATA_DIR"))
        return Install{
            *data_dir,
            {*data_dir / "resources/app.asar", *data_dir / "package.json", *data_dir / "resources/app/package.json"}};
    auto home = shell::home();
    if (!home) return std::nullopt;
    fs::path system_resources = shell::app_roots().applications / "Vettrin.app/Contents/Resources";
    fs::path user_resources = *home / "Applications/Vettrin.app/Contents/Resources";
    return Install{*home / "Library/Application Support/Vettrin",
                   {system_resources / "app.asar", system_resources / "app/package.json", user_resources / "app.asar",
                    user_resources / "app/package.json"}};
}

bool is_text(const json::Map& object, std::string_view key, std::string_view wanted) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() && it->get_ref<const std::string&>() == wanted;
}

// Tests exactly the five values that with_codex_settings writes, and the two must change together.
// A value written but not tested here would never reach a file that already matches the rest; one
// tested but not written would cause a rewrite on each apply. A missing key or one of the wrong
// type counts as a mismatch.
bool settings_match(const json::Map& document, std::string_view model, std::string_view cli) {
    if (!is_text(document, "provider", "codex")) return false;
    auto providers = document.find("providers");
    if (providers == document.end() || !providers->is_object()) return false;
    auto codex = providers->find("codex");
    if (codex == providers->end() || !codex->is_object()) return false;
    if (!is_text(*codex, "apiKey", "") || !is_text(*codex, "model", model) || !is_text(*codex, "cliPath", cli))
        return false;
    auto tools = document.find("vtrToolsEnabled");
    return tools != document.end() && tools->is_boolean() && !tools->get<bool>();
}

Result<json::Map> read_settings(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // No file yet is an ordinary first run and reads as an empty object, which later becomes a
        // new file. Any other failure stops the update, so a file that exists but cannot be read
        // is not replaced by one holding only the Codex settings.
        if (errno == ENOENT) return json::Map::object();
        return fail(errno_text(errno));
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal that arrives before any data is no error; the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Kept before close, which may overwrite errno.
            int error = errno;
            ::close(fd);
            return fail(errno_text(error));
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    auto document = json::parse(text);
    // Invalid JSON ends the update instead of starting from an empty object, which would wipe
    // whatever the user has in the file.
    if (!document) return fail("Vettrin ai-settings.json is invalid JSON");
    if (!document->is_object()) return fail("Vettrin ai-settings.json must contain a JSON object");
    return std::move(*document);
}

// Works on its own copy and edits the nested objects in place, so other providers and unrelated
// keys survive. A "providers" or "codex" value of another type is refused, not replaced; the file
// is untouched then, since nothing has been written yet.
Result<json::Map> with_codex_settings(json::Map document, const std::string& model, const std::string& cli) {
    document["provider"] = "codex";
    if (!document.contains("providers")) document["providers"] = json::Map::object();
    json::Map& providers = document["providers"];
    if (!providers.is_object()) return fail("Vettrin ai-settings.json providers must be a JSON object");
    if (!providers.contains("codex")) providers["codex"] = json::Map::object();
    json::Map& codex = providers["codex"];
    if (!codex.is_object()) return fail("Vettrin ai-settings.json providers.codex must be a JSON object");
    codex["apiKey"] = "";
    codex["model"] = model;
    codex["cliPath"] = cli;
    document["vtrToolsEnabled"] = false;
    return document;
}

// Steps that may fail once the install is known to be supported.
Result<bool> update_settings(const fs::path& path, const std::string& model, const std::string& cli) {
    json::Map document = TRY(read_settings(path));
    // Compared before the edit, because afterwards the document would match in any case.
    bool needed = !settings_match(document, model, cli);
    json::Map updated = TRY(with_codex_settings(document, model, cli));
    // False means the file already held the settings; the caller then logs nothing and the file
    // keeps its timestamp.
    if (!needed) return false;
    TRY(write_atomic(path, updated));
    return true;
}

// The file can hold API keys of other providers: a rewrite keeps the mode the user gave it, a new
// file is the user's alone.
mode_t settings_mode(const fs::path& target) {
    struct stat st {};
    // The mask keeps only the permission bits, so a st_mode of 0100640 gives 0640. A target that
    // is missing or not a regular file falls through to 0600.
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0777;
    return 0600;
}

Result<void> write_temporary(const fs::path& temporary, const json::Map& document, mode_t mode) {
    std::string text;
    // Serialising can throw, and it happens before the file is created, so a failure here leaves
    // nothing on disk.
    try {
        text = json::dump_pretty(document, 2);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    text += '\n';
    // O_EXCL refuses a name that already exists, links included, so no other file is written
    // through it. The file starts as 0600 and gets its final mode only through the descriptor.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail(errno_text(errno));
    Result<void> written;
    // Set after creation so the umask cannot narrow a mode that is kept.
    if (::fchmod(fd, mode) != 0) written = fail(errno_text(errno));
    // The first error is the one reported: after a failed fchmod both the write and the sync are
    // skipped, but the descriptor is still closed below.
    if (int error = written ? write_all(fd, text) : 0; error != 0) written = fail(errno_text(error));
    if (written && ::fdatasync(fd) != 0) written = fail(errno_text(errno));
    // Close can report a delayed write error, so it counts as a failure unless an earlier one is
    // already held.
    if (::close(fd) != 0 && written) written = fail(errno_text(errno));
    return written;
}

}  // namespace

Result<void> write_atomic(const fs::path& target, const json::Map& document) {
    fs::path folder = target.parent_path();
    // A bare file name has an empty parent path, which leaves no folder to create or to put the
    // temporary file in.
    if (folder.empty()) return fail("Vettrin settings has no parent");
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(ec.message());

    // The temporary file sits beside the target because rename cannot cross file systems. For
    // process 412 the name is ".ai-settings.json.quarn.tmp-412".
    fs::path temporary = folder / ("." + target.filename().string() + ".quarn.tmp-" + std::to_string(::getpid()));
    auto written = write_temporary(temporary, document, settings_mode(target));
    // The rename comes only after the data has been written and synced, so a reader finds either
    // the old document or the complete new one.
    if (written && ::rename(temporary.c_str(), target.c_str()) != 0) written = fail(errno_text(errno));
    if (!written) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    }
    return written;
}

void apply_if_supported(const std::optional<fs::path>& codex_cli) {
    // The checks run from inputs to install to version, and the settings file is not opened until
    // all have passed. A missing command line or a missing install ends silently; a missing model
    // or another version leaves a line in the log.
    if (!codex_cli) return;
    auto model = catalog_default_model();
    if (!model) {
        log::tagged("Vettrin integration skipped: no local model catalog");
        return;
    }
    auto install = locate_install();
    if (!install) return;
    auto found = first_package_version(install->version_sources);
    if (!found) return;
    const std::string& version = found->second;
    auto parsed = parse_version(version);
    // The numbers are compared, not the text, so "0.9.0-beta" is accepted while "0.9.1" is turned
    // away. A version that cannot be parsed is treated as unsupported.
    if (!parsed || parsed != parse_version(supported_version)) {
        log::tagged("Vettrin " + version + " is outside supported version " + std::string(supported_version) +
                    "; settings unchanged");
        return;
    }
    std::string cli = utf8::repair(codex_cli->string());
    // There are three outcomes: an error, true for a rewritten file and false for one that already
    // matched. The last is not logged.
    auto updated = update_settings(install->data_dir / settings_file, *model, cli);
    if (!updated)
        log::tagged("Vettrin settings unchanged: " + updated.error());
    else if (*updated)
        log::tagged("Vettrin settings updated for " + version);
}

}  // namespace quarn::codex_control::vettrin
