#include "voice/process_slot.hpp"

namespace quarn::voice {
namespace {

// FIXME: closing the sidecar's input, waiting for it, restoring CODEX_APP_SERVER_CHATGPT_BASE_URL and
// removing its config.toml block arrive with the sidecar start, the only thing that fills the slot.
Result<void> shutdown(Process) {
    return {};
}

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
                  .base_url = "http://127.0.0.1:" + std::to_string(process.port),
                  .backend_base_url = process.backend_base_url};
}

Status status() {
    auto locked = PROCESS.try_lock();
    if (!locked || locked->poisoned) return Status{.starting = true};
    if (!*locked->guard) return idle_status();
    return status_for(**locked->guard);
}

Result<Status> stop_after_cancel() {
    auto slot = TRY(PROCESS.lock_or(std::string(process_poisoned)));
    std::optional<Process> record = std::move(*slot);
    slot->reset();
    if (!record) return idle_status();
    TRY(shutdown(std::move(*record)));
    return idle_status();
}

std::optional<std::string> backend_launch_env() {
    auto locked = PROCESS.lock();
    if (locked.poisoned || !*locked.guard) return std::nullopt;
    return (*locked.guard)->backend_base_url;
}

}  // namespace quarn::voice
