#include "platform/base/signals.hpp"

#include <csignal>

namespace quarn {

void ignore_sigpipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace quarn
