#include "support/fake_host.hpp"

namespace quarn::testkit {

json::Record FakeHost::Emitted::json() const { return json::Record::parse(payload); }

Result<void> FakeHost::emit(std::string_view event, std::string payload_json) {
    std::lock_guard lock(m_mutex);
    ++m_attempts;
    m_calls.push_back("emit " + std::string(event));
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

namespace {

class FakeWebview : public NativeWebview {
public:
    explicit FakeWebview(FakeHost::Window& window) : m_window(window) {}
    bool has_parent() const override { return m_window.has_parent; }
    void fit_to_parent() override {}
    LogicalSize frame() const override { return m_window.frame; }

private:
    FakeHost::Window& m_window;
};

}  // namespace

Result<void> FakeHost::build_window(const WindowSpec& desc) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back("build " + desc.label);
    if (m_window_failure) return fail(*m_window_failure);
    if (m_windows.contains(desc.label)) return fail("a window labelled " + desc.label + " already exists");
    m_windows[desc.label] = Window{.desc = desc, .visible = desc.visible};
    return {};
}

bool FakeHost::has_window(std::string_view label) const {
    std::lock_guard lock(m_mutex);
    return m_windows.contains(label);
}

namespace {

template <typename Change>
Result<void> change_window(std::map<std::string, FakeHost::Window, std::less<>>& windows,
                           std::vector<std::string>& calls, std::string_view what, std::string_view label,
                           Change change) {
    calls.push_back(std::string(what) + " " + std::string(label));
    auto found = windows.find(label);
    if (found == windows.end()) return fail("no window " + std::string(label));
    change(found->second);
    return {};
}

}  // namespace

Result<void> FakeHost::show_window(std::string_view label) {
    std::lock_guard lock(m_mutex);
    return change_window(m_windows, m_calls, "show", label, [](Window& w) { w.visible = true; });
}

Result<void> FakeHost::unminimize_window(std::string_view label) {
    std::lock_guard lock(m_mutex);
    return change_window(m_windows, m_calls, "unminimize", label, [](Window& w) { w.minimized = false; });
}

Result<void> FakeHost::focus_window(std::string_view label) {
    std::lock_guard lock(m_mutex);
    return change_window(m_windows, m_calls, "focus", label, [](Window& w) { w.focused = true; });
}

Result<void> FakeHost::hide_window(std::string_view label) {
    std::lock_guard lock(m_mutex);
    return change_window(m_windows, m_calls, "hide", label, [](Window& w) { w.visible = false; });
}

Result<void> FakeHost::with_webview(std::string_view label, std::function<void(NativeWebview&)> task) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back("with_webview " + std::string(label));
    if (m_webview_failure) return fail(*m_webview_failure);
    if (!m_windows.contains(label)) return fail("no window " + std::string(label));
    std::string name(label);
    m_tasks.push_back([this, name, task = std::move(task)] {
        Window* window = nullptr;
        {
            std::lock_guard inner(m_mutex);
            auto found = m_windows.find(name);
            if (found == m_windows.end()) return;
            window = &found->second;  // windows are never removed while tasks run
        }
        FakeWebview view(*window);
        task(view);
    });
    return {};
}

Result<void> FakeHost::eval_script(std::string_view label, std::string script) {
    std::lock_guard lock(m_mutex);
    return change_window(m_windows, m_calls, "eval", label, [&](Window& w) { w.scripts.push_back(std::move(script)); });
}

void FakeHost::set_window_event_handler(WindowEventHandler handler) {
    std::lock_guard lock(m_mutex);
    m_window_events = std::move(handler);
}

std::optional<FakeHost::Window> FakeHost::window(std::string_view label) const {
    std::lock_guard lock(m_mutex);
    auto found = m_windows.find(label);
    if (found == m_windows.end()) return std::nullopt;
    return found->second;
}

void FakeHost::update_window(std::string_view label, const std::function<void(Window&)>& change) {
    std::lock_guard lock(m_mutex);
    auto found = m_windows.find(label);
    if (found != m_windows.end()) change(found->second);
}

bool FakeHost::request_close(std::string_view label) {
    WindowEventHandler handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_window_events;
    }
    bool handled = handler && handler(label, WindowEvent::close_requested);
    if (!handled) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back("close " + std::string(label));
        m_windows.erase(std::string(label));
    }
    return handled;
}

std::vector<std::string> FakeHost::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

Result<void> FakeHost::build_tray(TraySpec desc) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back("build_tray " + desc.id);
    if (m_tray_failure) return fail(*m_tray_failure);
    if (m_tray) return fail("the tray exists already");
    for (const auto& item : desc.menu) {
        if (item.separator) continue;
        m_tray_text[item.id] = item.text;
        m_tray_enabled[item.id] = true;
    }
    m_tray = std::move(desc);
    return {};
}

Result<void> FakeHost::set_tray_item_text(std::string_view item_id, std::string text) {
    std::lock_guard lock(m_mutex);
    auto found = m_tray_text.find(item_id);
    if (found == m_tray_text.end()) return fail("no tray item " + std::string(item_id));
    found->second = std::move(text);
    return {};
}

Result<void> FakeHost::set_tray_item_enabled(std::string_view item_id, bool enabled) {
    std::lock_guard lock(m_mutex);
    auto found = m_tray_enabled.find(item_id);
    if (found == m_tray_enabled.end()) return fail("no tray item " + std::string(item_id));
    found->second = enabled;
    return {};
}

std::optional<TraySpec> FakeHost::tray() const {
    std::lock_guard lock(m_mutex);
    return m_tray;
}

std::optional<std::string> FakeHost::tray_item_text(std::string_view item_id) const {
    std::lock_guard lock(m_mutex);
    auto found = m_tray_text.find(item_id);
    if (found == m_tray_text.end()) return std::nullopt;
    return found->second;
}

std::optional<bool> FakeHost::tray_item_enabled(std::string_view item_id) const {
    std::lock_guard lock(m_mutex);
    auto found = m_tray_enabled.find(item_id);
    if (found == m_tray_enabled.end()) return std::nullopt;
    return found->second;
}

Result<void> FakeHost::autostart_enable() {
    std::lock_guard lock(m_mutex);
    m_calls.push_back("autostart_enable");
    if (m_autostart_failure) return fail(*m_autostart_failure);
    m_autostart = true;
    return {};
}

Result<void> FakeHost::autostart_disable() {
    std::lock_guard lock(m_mutex);
    m_calls.push_back("autostart_disable");
    if (m_autostart_failure) return fail(*m_autostart_failure);
    m_autostart = false;
    return {};
}

Result<bool> FakeHost::autostart_is_enabled() {
    std::lock_guard lock(m_mutex);
    if (m_autostart_failure) return fail(*m_autostart_failure);
    return m_autostart;
}

bool FakeHost::autostart_enabled() const {
    std::lock_guard lock(m_mutex);
    return m_autostart;
}

void FakeHost::fail_autostart(std::optional<std::string> reason) {
    std::lock_guard lock(m_mutex);
    m_autostart_failure = std::move(reason);
}

void FakeHost::fail_build_window(std::optional<std::string> reason) {
    std::lock_guard lock(m_mutex);
    m_window_failure = std::move(reason);
}

void FakeHost::fail_build_tray(std::optional<std::string> reason) {
    std::lock_guard lock(m_mutex);
    m_tray_failure = std::move(reason);
}

void FakeHost::fail_with_webview(std::optional<std::string> reason) {
    std::lock_guard lock(m_mutex);
    m_webview_failure = std::move(reason);
}

}  // namespace quarn::testkit
