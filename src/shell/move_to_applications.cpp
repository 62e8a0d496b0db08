#include "shell/move_to_applications.hpp"

#include <unistd.h>

#include <string>
#include <system_error>

#include "platform/base/utf8.hpp"
#include "platform/log.hpp"
#include "platform/process.hpp"
#include "shell/app_roots.hpp"

namespace quarn::shell {
namespace {

namespace fs = std::filesystem;

bool exists_at(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// A hidden name beside `dest` that nothing holds yet.
fs::path free_sibling(const fs::path& dest, std::string_view role) {
    std::string base =
        "." + dest.filename().string() + ".quarn-" + std::string(role) + "-" + std::to_string(::getpid());
    for (int n = 0;; ++n) {
        fs::path candidate = dest.parent_path() / (base + (n ? "-" + std::to_string(n) : ""));
        if (!exists_at(candidate)) return candidate;
    }
}

fs::path resolved(const fs::path& path) {
    std::error_code ec;
    auto canonical = fs::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : canonical;
}

void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// Puts `fresh` at `dest`, moving what is there aside first and back again if the rename fails.
Result<void> swap_in(const fs::path& fresh, const fs::path& dest) {
    std::optional<fs::path> aside;
    std::error_code ec;
    if (exists_at(dest)) {
        aside = free_sibling(dest, "old");
        fs::rename(dest, *aside, ec);
        if (ec) return fail(std::string(remove_old_error_prefix) + ec.message());
    }
    fs::rename(fresh, dest, ec);
    if (ec) {
        if (aside) {
            std::error_code back;
            fs::rename(*aside, dest, back);
            if (back) log::line("move_to_applications", "old copy left at " + aside->string() + ": " + back.message());
        }
        return fail(std::string(copy_failed_error));
    }
    if (aside) {
        fs::remove_all(*aside, ec);
        if (ec) return fail(std::string(remove_old_error_prefix) + ec.message());
    }
    return {};
}

}  // namespace

Result<void> move_to_applications(Host& host, const std::optional<fs::path>& bundle) {
    if (!bundle) return fail(std::string(no_bundle_error));
    std::string name = bundle->filename().string();
    if (name.empty() || !utf8::is_valid(name)) return fail(std::string(no_app_name_error));
    fs::path dest = app_roots().applications / name;
    if (resolved(*bundle) == resolved(dest)) return fail(std::string(already_there_error));

    fs::path fresh = free_sibling(dest, "new");
    auto copied = process::run({.argv = {"ditto", bundle->string(), fresh.string()}, .timeout = copy_time_limit});
    if (!copied) {
        remove_quietly(fresh);
        return fail(std::string(ditto_start_error_prefix) + process::start_failure_cause(copied.error()));
    }
    if (!copied->success()) {
        remove_quietly(fresh);
        return fail(std::string(copy_failed_error));
    }
    if (auto swapped = swap_in(fresh, dest); !swapped) {
        remove_quietly(fresh);
        return swapped;
    }
    (void)process::spawn_detached({"open", "-a", dest.string()});
    host.exit(0);
    return {};
}

}  // namespace quarn::shell
