#include "support/fake_host.hpp"

namespace quarn::testkit {

json::Record FakeHost::Emitted::json() const { return json::Record::parse(payload); }

Result<void> FakeHost::emit(std::string_view event, std::string payload_json) {
    std::lock_guard lock(m_mutex);
    ++m_attempts;
    m_emitted_cv.notify_all();
    if (m_emit_failure) return fail(*m_emit_failure);
    m_emitted.push_back({std::string(event), std::move(payload_json)});
    return {};
}

void FakeHost::post_to_main(std::function<void()> task) {
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
}

void FakeHost::exit(int code) {
    std::lock_guard lock(m_mutex);
    m_exit_code = code;
}

std::vector<FakeHost::Emitted> FakeHost::emitted() const {
    std::lock_guard lock(m_mutex);
    return m_emitted;
}

std::vector<FakeHost::Emitted> FakeHost::emitted(std::string_view event) const {
    std::vector<Emitted> out;
    for (auto& e : emitted())
        if (e.event == event) out.push_back(std::move(e));
    return out;
}

bool FakeHost::wait_for_emits(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    return m_emitted_cv.wait_for(lock, limit, [&] { return m_emitted.size() >= count; });
}

bool FakeHost::wait_for_attempts(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    return m_emitted_cv.wait_for(lock, limit, [&] { return m_attempts >= count; });
}

std::size_t FakeHost::run_main_tasks() {
    std::size_t ran = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(m_mutex);
            if (m_tasks.empty()) return ran;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
        ++ran;
    }
}

std::optional<int> FakeHost::exit_code() const {
    std::lock_guard lock(m_mutex);
    return m_exit_code;
}

void FakeHost::fail_emits(std::optional<std::string> reason) {
    std::lock_guard lock(m_mutex);
    m_emit_failure = std::move(reason);
}

}  // namespace quarn::testkit
