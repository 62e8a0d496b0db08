/*
 * Runs work on detached threads and keeps a count of those not yet finished, guarded by one mutex,
 * so that a waiter can sleep until the count is back at zero.
 */
#include "platform/thread.hpp"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/log.hpp"

namespace quarn {
namespace {

std::mutex g_running_mutex;
std::condition_variable g_running_cv;
std::size_t g_running = 0;

void count_running(int delta) {
    std::lock_guard lock(g_running_mutex);
    g_running = static_cast<std::size_t>(static_cast<long>(g_running) + delta);
    if (g_running == 0) g_running_cv.notify_all();
}

}  // namespace

Result<void> start_thread(std::string_view area, std::function<void()> work) {
    // Counted before the thread exists: were the thread to count itself, a waiter could see zero
    // while it is still starting.
    count_running(+1);
    try {
        // The area is copied because the caller's view may be gone by the time the thread logs.
        std::thread([area = std::string(area), work = std::move(work)]() mutable {
            {
                auto task = std::move(work);  // released before the count drops
                try {
                    task();
                } catch (const std::exception& e) {
                    log::line(area, std::string("worker failed: ") + e.what());
                } catch (...) {
                    log::line(area, "worker failed");
                }
            }
            count_running(-1);
        }).detach();
        return {};
    } catch (const std::system_error& e) {
        // No thread came up to lower the count, so it is taken back here.
        count_running(-1);
        return fail(std::string("start thread: ") + e.what());
    }
}

bool wait_for_started_threads(std::chrono::milliseconds limit) {
    std::unique_lock lock(g_running_mutex);
    return g_running_cv.wait_for(lock, limit, [] { return g_running == 0; });
}

}  // namespace quarn
