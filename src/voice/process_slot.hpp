// process_slot.hpp — the one slot for a running voice sidecar, and what others may ask of it.
// Every reader and writer goes through PROCESS, which a start holds for its whole health wait; only
// `status` never waits for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"
#include "platform/child_process.hpp"
#include "platform/poisonable_mutex.hpp"

namespace quarn::voice {

inline constexpr std::string_view process_poisoned = "voice 状态锁损坏";

// The running sidecar; there is never a second copy. The app's own environment is left alone (worker
// threads must not setenv): the Codex launcher asks backend_launch_env for the URL instead.
struct Process {
    std::filesystem::path config_path{};
    std::string instance{};
    std::string gateway{};           // normalised origin, no trailing "/" and no "/v1"
    std::string token{};             // the gateway bearer the sidecar was given
    std::string backend_base_url{};  // gateway + "/v1"
    // Holds the write end of the sidecar's standard input: closing it tells the sidecar to exit.
    process::Child child{};
    std::uint32_t pid = 0;
    std::uint16_t port = 0;
};

struct Status {
    bool running = false;
    bool starting = false;  // the slot is busy elsewhere or poisoned
    std::optional<std::uint32_t> pid{};
    std::optional<std::string> base_url{};
    std::optional<std::string> backend_base_url{};

    json::Record to_json() const;  // keys in declared order
};

inline PoisonableMutex<std::optional<Process>> PROCESS;

Status idle_status();
Status status_for(const Process& process);

// Never waits: a busy or poisoned slot reports starting.
Status status();

// Ends a sidecar that has already left the slot: closes its input, gives it 12 s to exit, kills it
// otherwise, then removes the voice block from its config.toml (that result is returned).
[[nodiscard]] Result<void> shutdown(Process process);

// Starts the sidecar for this gateway and config.toml, or reuses the running one when gateway, token,
// path and port all match and it is healthy; the block is written once it answers. Holds PROCESS
// throughout and gives up at every checkpoint where START_EPOCH no longer equals `epoch`.
[[nodiscard]] Result<Status> start_with_epoch(std::filesystem::path config_path, std::string gateway, std::string token,
                                              std::string local_token, std::uint64_t epoch);

// Called after the configuration writer replaced config.toml at `path` with this gateway and token:
// moves the epoch, then puts the block back for a sidecar that still matches, or stops a sidecar that
// no longer does; without a sidecar the block is removed.
[[nodiscard]] Result<void> configuration_changed(const std::filesystem::path& path, std::string_view base_url,
                                                 std::string_view token);

// Empties the slot, shutting down a sidecar that was in it; the idle status on success. Waits for the
// slot (a start in progress holds it until it ends). Does not move the epoch: callers do that first.
[[nodiscard]] Result<Status> stop_after_cancel();

// The running sidecar's backend base URL, for the Codex app the launcher starts; waits for the slot.
std::optional<std::string> backend_launch_env();

}  // namespace quarn::voice
