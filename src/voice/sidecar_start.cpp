#include <unistd.h>

#include <chrono>

#include "platform/log.hpp"
#include "platform/thread.hpp"
#include "voice/clock.hpp"
#include "voice/process_slot.hpp"
#include "voice/sidecar.hpp"
#include "voice/start_admission.hpp"
#include "voice/voice_block.hpp"

namespace quarn::voice {
namespace {

constexpr std::chrono::seconds health_wait{15};
constexpr std::chrono::milliseconds health_poll{100};
constexpr std::chrono::seconds watch_tick{1};

bool unusable_secret(const std::string& text) {
    return text.empty() || text.find_first_of("\r\n") != std::string::npos;
}

Result<std::string> instance_id() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0) return fail("系统时钟无效");
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    return std::to_string(::getpid()) + "-" + std::to_string(nanos);
}

std::string start_line(const Process& record, const std::string& local_token) {
    json::Map line = {{"gateway", record.gateway},
                      {"instance", record.instance},
                      {"local_token", local_token},
                      {"token", record.token}};
    return json::dump(line) + "\n";
}

// Clears the slot once the sidecar of `instance` has died; ends when the slot holds another one.
void watch(const std::string& instance) {
    for (;;) {
        clock().sleep_for(watch_tick);
        auto locked = PROCESS.try_lock();
        if (!locked || locked->poisoned) continue;
        std::optional<Process>& slot = *locked->guard;
        if (!slot || slot->instance != instance) return;
        auto exited = slot->child.exited();
        if (!exited || !*exited) continue;
        Process dead = std::move(*slot);
        slot.reset();
        (void)shutdown(std::move(dead));
        return;
    }
}

void start_watcher(std::string instance) {
    // Without a watcher the sidecar still runs; its death is then noticed by the next start or stop.
    auto started = start_thread("voice watcher", [instance = std::move(instance)] { watch(instance); });
    if (!started) log::line("voice", "watcher not started: " + started.error());
}

Result<void> apply_current(const Process& record, std::uint64_t epoch) {
    TRY(ensure_start_current(epoch));
    TRY(apply_config(record.config_path, record.backend_base_url, local_base_url(record.port)));
    return ensure_start_current(epoch);
}

bool reusable(Process& running, const std::string& gateway, const std::string& token,
              const std::filesystem::path& config_path, std::uint16_t port) {
    if (running.gateway != gateway || running.token != token || running.config_path != config_path ||
        running.port != port)
        return false;
    auto exited = running.child.exited();
    return exited && !*exited && healthcheck(running.port, running.instance);
}

}  // namespace

Result<Status> start_with_epoch(std::filesystem::path config_path, std::string gateway, std::string token,
                                std::string local_token, std::uint64_t epoch) {
    if (unusable_secret(token) || unusable_secret(local_token)) return fail("缺少有效的网关或本机应用认证");
    std::string origin = TRY(valid_gateway(gateway));
    std::uint16_t port = voice_port();

    auto slot = TRY(PROCESS.lock_or(std::string(process_poisoned)));
    TRY(ensure_start_current(epoch));
    if (*slot) {
        if (reusable(**slot, origin, token, config_path, port)) {
            TRY(apply_current(**slot, epoch));
            return status_for(**slot);
        }
        Process replaced = std::move(**slot);
        slot->reset();
        TRY(shutdown(std::move(replaced)));
    }
    TRY(ensure_start_current(epoch));

    std::string backend = origin + "/v1";
    // Refuse a config.toml we could not write the block into before any process exists.
    (void)TRY(config_text(TRY(read_config(config_path)), backend, local_base_url(port)));
    std::string instance = TRY(instance_id());
    std::filesystem::path program = TRY(sidecar_command());
    TRY(ensure_start_current(epoch));

    auto child = process::spawn_child(program, {"--port", std::to_string(port)});
    if (!child) return fail("启动 voice sidecar 失败");
    Process record{.config_path = std::move(config_path),
                   .instance = std::move(instance),
                   .gateway = std::move(origin),
                   .token = std::move(token),
                   .backend_base_url = std::move(backend),
                   .child = std::move(*child),
                   .pid = 0,
                   .port = port};
    record.pid = static_cast<std::uint32_t>(record.child.pid());
    if (record.child.write_input(start_line(record, local_token)) != 0) {
        record.child.kill();
        record.child.wait();
        return fail("voice 启动握手失败");
    }

    auto deadline = clock().now() + health_wait;
    for (;;) {
        auto exited = record.child.exited();
        if (clock().now() >= deadline || (exited && *exited)) {
            (void)shutdown(std::move(record));
            return fail("voice sidecar 未就绪（请检查端口占用及随包产物）");
        }
        if (healthcheck(port, record.instance)) {
            if (auto applied = apply_current(record, epoch); !applied) {
                (void)shutdown(std::move(record));
                return fail(applied.error());
            }
            Status started = status_for(record);
            std::string watched = record.instance;
            slot->emplace(std::move(record));
            start_watcher(std::move(watched));
            return started;
        }
        clock().sleep_for(health_poll);
    }
}

}  // namespace quarn::voice
