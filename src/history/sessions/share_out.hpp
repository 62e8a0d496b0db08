// share_out.hpp — work on many files shared among a few threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quarn::history {

inline constexpr std::size_t most_threads = 8;
// Fewer files than this give a thread no more than it costs to start one.
inline constexpr std::size_t files_per_thread = 64;

// Runs `one(i)` for every i below `count` on up to `most_threads` threads, the caller's among them.
template <typename F>
void share_out(std::size_t count, F one) {
    std::size_t threads = std::min(
        {most_threads, std::size_t{std::max(1u, std::thread::hardware_concurrency())}, count / files_per_thread + 1});
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failure_lock;
    auto work = [&] {
        try {
            for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) one(i);
        } catch (...) {
            std::lock_guard held(failure_lock);
            if (!failure) failure = std::current_exception();
            next.store(count);
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer threads; the caller's own still does all that is left
        }
    }
    work();
    for (auto& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace quarn::history
