// runtime_queue.hpp — an unbounded one-way queue between one sending and one receiving thread.
// Either side may go away first: a send to a receiver that has gone fails, and a receiver sees the
// queue closed once the sender has gone and every item was taken.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quarn::plugin_integrity {

template <typename T>
class QueueSender;
template <typename T>
class QueueReceiver;

namespace detail {
template <typename T>
struct QueueState {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> items;
    bool sender_alive = true;
    bool receiver_alive = true;
};
}  // namespace detail

template <typename T>
class QueueSender {
public:
    explicit QueueSender(std::shared_ptr<detail::QueueState<T>> state) : m_state(std::move(state)) {}
    QueueSender(QueueSender&&) noexcept = default;
    QueueSender& operator=(QueueSender&&) = delete;
    ~QueueSender() {
        if (!m_state) return;
        {
            std::lock_guard lock(m_state->mutex);
            m_state->sender_alive = false;
        }
        m_state->ready.notify_all();
    }
    // False when the receiver has gone; the item is then dropped.
    bool send(T item) {
        {
            std::lock_guard lock(m_state->mutex);
            if (!m_state->receiver_alive) return false;
            m_state->items.push_back(std::move(item));
        }
        m_state->ready.notify_all();
        return true;
    }

private:
    std::shared_ptr<detail::QueueState<T>> m_state;
};

template <typename T>
class QueueReceiver {
public:
    explicit QueueReceiver(std::shared_ptr<detail::QueueState<T>> state) : m_state(std::move(state)) {}
    QueueReceiver(QueueReceiver&&) noexcept = default;
    QueueReceiver& operator=(QueueReceiver&&) = delete;
    ~QueueReceiver() {
        if (!m_state) return;
        std::lock_guard lock(m_state->mutex);
        m_state->receiver_alive = false;
        m_state->items.clear();
    }
    // The next item; none when `limit` passes first or the queue is closed.
    std::optional<T> receive_for(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_state->mutex);
        bool ready = m_state->ready.wait_for(
            lock, limit, [&] { return !m_state->items.empty() || !m_state->sender_alive; });
        if (!ready || m_state->items.empty()) return std::nullopt;
        T item = std::move(m_state->items.front());
        m_state->items.pop_front();
        return item;
    }

private:
    std::shared_ptr<detail::QueueState<T>> m_state;
};

template <typename T>
std::pair<QueueSender<T>, QueueReceiver<T>> make_queue() {
    auto state = std::make_shared<detail::QueueState<T>>();
    return {QueueSender<T>(state), QueueReceiver<T>(state)};
}

}  // namespace quarn::plugin_integrity
