// a1_acceptance.hpp — the single-instance acceptance fixture.
// A harness starts the executable, possibly several times at once, with QUARN_A1_* variables and the
// argument "--quarn-a1-fixture". Such a process never starts the app: it performs one action against
// a fixture root (an instance lock, an owner state with generation and epoch, three small files),
// records what it observed in the event file and ends. Nothing is printed; failures become events.
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"

namespace quarn::history::a1_acceptance {

// The event record; to_json keeps the members in file order.
struct FixtureEvent {
    std::string action{};
    std::optional<std::string> failure_class{};
    pid_t pid = 0;
    std::string session_id{};
    std::string identity{};
    std::string version{};
    std::optional<std::uint64_t> generation{};
    std::optional<std::uint64_t> epoch{};
    std::optional<std::uint64_t> observed_generation{};
    std::optional<std::uint64_t> observed_epoch{};

    json::Record to_json() const;
};

// QUARN_A1_ACCEPTANCE is exactly "true" and one argument (after the program name) is exactly
// "--quarn-a1-fixture". Asked before anything else at start-up.
bool requested(const std::vector<std::string>& args);

// Runs the fixture and writes its event; the exit status of the process, always 0.
int run();

// The fixture's work; an error text ("a1_…") that `run` turns into a failure event.
[[nodiscard]] Result<void> run_fixture();

// Serialises the event and replaces the file QUARN_A1_EVENT_PATH with it.
[[nodiscard]] Result<void> write_event(const FixtureEvent& event);

// An event with the failure class and null counters; a failure to write it is ignored.
void write_failure(std::string_view action, std::string_view failure_class, std::string_view version,
                   std::string_view session_id, std::string_view identity);

// Replaces the file through a temporary sibling, synced and renamed over it.
[[nodiscard]] Result<void> write_atomic(const std::filesystem::path& path, std::string_view bytes);

// The file parsed as one JSON value; none when it cannot be read or parsed.
std::optional<json::Map> read_state(const std::filesystem::path& path);

// The member as an unsigned 64-bit integer; none when missing, negative, fractional or no number.
std::optional<std::uint64_t> read_u64(const json::Map& value, std::string_view member);

}  // namespace quarn::history::a1_acceptance
