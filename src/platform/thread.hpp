// thread.hpp — starting detached worker threads that can neither crash the app nor leak exceptions.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn {

// Starts `work` on a new detached thread. Fails when the system refuses a thread. An exception that
// escapes `work` is caught and reported as "[quarn] <area>: …" instead of ending the process.
[[nodiscard]] Result<void> start_thread(std::string_view area, std::function<void()> work);

// Waits until every thread started by start_thread has returned; false when `limit` passes first.
// For tests, whose fixtures must outlive the workers they started.
bool wait_for_started_threads(std::chrono::milliseconds limit);

}  // namespace quarn
