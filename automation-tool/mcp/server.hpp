// server.hpp — the "mcp" face: an MCP server for one client, one JSON-RPC message per line.
// One reader takes the lines in order and answers everything but tool calls itself; tool calls wait in
// a bounded queue for a small pool of workers, so their answers come in the order they finish. Every
// answer is one line written whole under one lock. Standard output carries nothing but messages;
// log lines go to standard error.
#pragma once

#include <cstddef>

#include "mcp/line_buffer.hpp"
#include "platform/base/result.hpp"

namespace quarn::automation::mcp {

struct ServeOptions {
    int input_fd{};
    int output_fd{1};
    // Readable once serving must stop (the signal handler writes to it); -1 for none.
    int stop_fd{-1};
    std::size_t workers{5};
    std::size_t queue_capacity{100};
    std::size_t line_cap{LineBuffer::default_cap};
};

// Serves until the input ends, then finishes the queued and running tool calls. A stop ends reading at
// once, lets the running calls finish, drops the queued ones and fails with "context canceled"; a
// read error or a failed write of the reader's own answer fails with its cause.
[[nodiscard]] Result<void> serve(const ServeOptions& options);

// serve() on standard input and output, with SIGINT and SIGTERM as the stop. Gives the exit status:
// 0 when the input ended, 1 after "quarn-automation mcp: <error>" on standard error.
int runMCP();

}  // namespace quarn::automation::mcp
