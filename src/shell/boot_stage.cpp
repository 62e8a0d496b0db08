/*
 * Passes stages to one replaceable sink, which is copied under the lock but called outside it, so
 * a sink may itself report a stage without deadlock.
 */
#include "shell/boot_stage.hpp"

#include <mutex>

namespace quarn::shell {
namespace {

std::mutex g_mutex;
BootStageSink g_sink;

}  // namespace

void set_boot_stage_sink(BootStageSink sink) {
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

void report_boot_stage(std::string_view stage, std::optional<std::string_view> detail) {
    BootStageSink sink;
    {
        std::lock_guard lock(g_mutex);
        sink = g_sink;
    }
    if (sink) sink(stage, detail);
}

}  // namespace quarn::shell
