#include "platform/thread.hpp"

#include <exception>
#include <string>
#include <system_error>
#include <thread>

#include "platform/log.hpp"

namespace quarn {

Result<void> start_thread(std::string_view area, std::function<void()> work) {
    try {
        std::thread([area = std::string(area), work = std::move(work)] {
            try {
                work();
            } catch (const std::exception& e) {
                log::line(area, std::string("worker failed: ") + e.what());
            } catch (...) {
                log::line(area, "worker failed");
            }
        }).detach();
        return {};
    } catch (const std::system_error& e) {
        return fail(std::string("start thread: ") + e.what());
    }
}

}  // namespace quarn
