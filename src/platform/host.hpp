// host.hpp — what the core needs of the desktop framework: broadcasting events to the page,
// hopping to the main thread, exiting, the launch arguments and the package version.
// The GTK/WebKitGTK host implements it for the real app; tests use FakeHost. Window and tray
// operations join this interface as the subsystems that drive them arrive.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"

namespace quarn {

class Host {
public:
    virtual ~Host() = default;

    // Broadcasts `payload_json` (a JSON text) as `event` to every window.
    // Thread-safe; never waits for the main loop. Fails only when the event cannot be queued.
    [[nodiscard]] virtual Result<void> emit(std::string_view event, std::string payload_json) = 0;

    // Runs `task` on the main thread, after the current callback returns. Thread-safe.
    virtual void post_to_main(std::function<void()> task) = 0;

    // Leaves the event loop; the process ends with `code` once the exit events are delivered.
    virtual void exit(int code) = 0;

    // The arguments the process was started with, program name excluded.
    virtual std::vector<std::string> launch_args() const = 0;

    virtual std::string package_version() const = 0;
};

using AppHandle = std::shared_ptr<Host>;

}  // namespace quarn
