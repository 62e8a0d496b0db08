/*
 * Ends, replaces and reports the sidecar held in PROCESS. Both stopping paths take the record out
 * of the slot and hand it to shutdown with the lock still held, so no start can slip in before the
 * old process is gone. Reports copy what they need under the lock.
 */
#include "voice/process_slot.hpp"

#include "voice/clock.hpp"
#include "voice/sidecar.hpp"
#include "voice/start_admission.hpp"
#include "voice/voice_block.hpp"

namespace quarn::voice {
namespace {

constexpr std::chrono::seconds exit_grace{12};
constexpr std::chrono::milliseconds exit_poll{50};

}  // namespace

json::Record Status::to_json() const {
    json::Record out = json::Record::object();
    out["running"] = running;
    out["starting"] = starting;
    out["pid"] = json::or_null(pid);
    out["base_url"] = json::or_null(base_url);
    out["backend_base_url"] = json::or_null(backend_base_url);
    return out;
}

Status idle_status() {
    return {};
}

Status status_for(const Process& process) {
    return Status{.running = true,
                  .starting = false,
                  .pid = process.pid,
                  .base_url = local_base_url(process.port),
                  .backend_base_url = process.backend_base_url};
}

Status status() {
    auto locked = PROCESS.try_lock();
    if (!locked || locked->poisoned) return Status{.starting = true};
    if (!*locked->guard) return idle_status();
    return status_for(**locked->guard);
}

Result<void> shutdown(Process process) {
    process.child.close_input();
    auto deadline = clock().now() + exit_grace;
    for (;;) {
        // An exit state that cannot be read counts as still running, so the loop goes on to the
        // deadline and the kill.
        auto exited = process.child.exited();
        if (exited && *exited) break;
        if (clock().now() >= deadline) {
            process.child.kill();
            process.child.wait();
            break;
        }
        clock().sleep_for(exit_poll);
    }
    return remove_config(process.config_path);
}

Result<Status> stop_after_cancel() {
    auto slot = TRY(PROCESS.lock_or(std::string(process_poisoned)));
    std::optional<Process> record = std::move(*slot);
    // A moved-from optional still holds a value; without the reset the slot would go on looking
    // occupied.
    slot->reset();
    if (!record) return idle_status();
    TRY(shutdown(std::move(*record)));
    return idle_status();
}

Result<void> configuration_changed(const std::filesystem::path& path, std::string_view base_url,
                                   std::string_view token) {
    // Moved before the lock is requested: a start holds the slot through its health wait, and the
    // new epoch makes it give up at its next checkpoint.
    START_EPOCH.fetch_add(1);
    auto slot = TRY(PROCESS.lock_or(std::string(process_poisoned)));
    if (!*slot) return remove_config(path);
    Process& running = **slot;
    // Brought to the stored form first, so a base URL ending in "/v1/" still matches. A refused
    // one matches nothing, and the sidecar is stopped.
    auto gateway = valid_gateway(base_url);
    if (gateway && *gateway == running.gateway && running.token == token && running.config_path == path)
        return apply_config(path, running.backend_base_url, local_base_url(running.port));
    Process replaced = std::move(running);
    slot->reset();
    TRY(shutdown(std::move(replaced)));
    return remove_config(path);
}

std::optional<std::string> backend_launch_env() {
    auto locked = PROCESS.lock();
    if (locked.poisoned || !*locked.guard) return std::nullopt;
    return (*locked.guard)->backend_base_url;
}

}  // namespace quarn::voice
