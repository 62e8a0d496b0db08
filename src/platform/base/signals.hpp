// signals.hpp — process-wide signal dispositions.
#pragma once

namespace quarn {

// A write to a socket or pipe whose peer has gone must fail with EPIPE, not end the process.
// Idempotent; both programs call it at start.
void ignore_sigpipe();

}  // namespace quarn
