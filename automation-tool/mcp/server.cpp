#include "mcp/server.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "mcp/protocol.hpp"
#include "platform/base/fd_io.hpp"

namespace quarn::automation::mcp {
namespace {

// "2026/03/02 08:15:30 message" on standard error, local time.
void log_line(std::string_view message) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string line = fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02} {}\n", local.tm_year + 1900, local.tm_mon + 1,
                                   local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, message);
    (void)write_all(STDERR_FILENO, line);
}

class Writer {
public:
    explicit Writer(int fd) : m_fd(fd) {}
    [[nodiscard]] Result<void> send(const json::Record& message) { return send(json::dump(message)); }

    // `text` is one JSON text; the line feed is added here.
    [[nodiscard]] Result<void> send(std::string text) {
        text += '\n';
        std::lock_guard lock(m_mutex);
        if (int error = write_all(m_fd, text); error != 0)
            return fail(std::string("write /dev/stdout: ") + std::strerror(error));
        return {};
    }

private:
    int m_fd;
    std::mutex m_mutex;
};

// Tool calls waiting for a worker. A call goes to the worker that became idle last, so a client that
// sends one call at a time is served by one warm thread (its caches and its memory arena) rather than
// by each worker in turn.
class CallQueue {
public:
    explicit CallQueue(std::size_t capacity) : m_capacity(capacity) {}

    // False when the queue is full (the call is left with the caller).
    bool try_push(ToolCall& call) {
        std::lock_guard lock(m_mutex);
        if (m_calls.size() >= m_capacity) return false;
        m_calls.push_back(std::move(call));
        if (!m_idle.empty()) {
            Idle* last = m_idle.back();
            m_idle.pop_back();
            last->woken = true;
            last->ready.notify_one();
        }
        return true;
    }

    // Waits for a call; none once the queue is closed and drained.
    std::optional<ToolCall> pop() {
        std::unique_lock lock(m_mutex);
        Idle self;
        while (m_calls.empty() && !m_closed) {
            m_idle.push_back(&self);
            self.ready.wait(lock, [&] { return self.woken; });
            self.woken = false;
        }
        if (m_calls.empty()) return std::nullopt;
        ToolCall call = std::move(m_calls.front());
        m_calls.pop_front();
        return call;
    }

    enum class Pending { finish, drop };
    void close(Pending pending) {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        if (pending == Pending::drop) m_calls.clear();
        for (Idle* idle : m_idle) {
            idle->woken = true;
            idle->ready.notify_one();
        }
        m_idle.clear();
    }

private:
    // A worker waiting for a call; woken only by whoever takes it off the idle list.
    struct Idle {
        std::condition_variable ready;
        bool woken = false;
    };

    std::size_t m_capacity;
    std::mutex m_mutex;
    std::deque<ToolCall> m_calls;
    std::vector<Idle*> m_idle;  // the last one idle at the back
    bool m_closed = false;
};

// A fault inside a handler must not end the server: the caller gets an internal error instead.
std::string answer_guarded(const ToolCall& call) {
    try {
        return answer_tool_call(call);
    } catch (const std::exception& e) {
        log_line("Tool call " + call.name + " failed unexpectedly: " + e.what());
    } catch (...) {
        log_line("Tool call " + call.name + " failed unexpectedly");
    }
    return json::dump(error_message(call.id, internal_error, "Internal error"));
}

void run_worker(CallQueue& queue, Writer& writer) {
    while (auto call = queue.pop()) {
        try {
            if (auto sent = writer.send(answer_guarded(*call)); !sent)
                log_line("Error writing tool response: " + sent.error());
        } catch (...) {
            log_line("Error writing tool response: out of memory");
        }
    }
}

enum class Ending { input_ended, stopped, failed };

class Reader {
public:
    Reader(const ServeOptions& options, CallQueue& queue, Writer& writer)
        : m_options(options), m_queue(queue), m_writer(writer), m_lines(options.line_cap) {}

    Ending run() {
        std::vector<char> chunk(64 * 1024);
        for (;;) {
            pollfd watched[2] = {{.fd = m_options.input_fd, .events = POLLIN, .revents = 0},
                                 {.fd = m_options.stop_fd, .events = POLLIN, .revents = 0}};
            int ready = ::poll(watched, m_options.stop_fd >= 0 ? 2 : 1, -1);
            if (ready < 0) {
                if (errno == EINTR) continue;
                return read_failed(std::string("poll: ") + std::strerror(errno));
            }
            if (m_options.stop_fd >= 0 && watched[1].revents != 0) return Ending::stopped;
            if (watched[0].revents == 0) continue;

            ssize_t got = ::read(m_options.input_fd, chunk.data(), chunk.size());
            if (got < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                return read_failed(std::string("read /dev/stdin: ") + std::strerror(errno));
            }
            if (got == 0) return Ending::input_ended;  // a last line without its line feed is dropped
            m_lines.append(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
            while (auto line = m_lines.next()) {
                if (stop_requested()) return Ending::stopped;
                if (!handle(*line)) return Ending::failed;
            }
        }
    }

    const std::string& error() const { return m_error; }

private:
    bool stop_requested() const {
        if (m_options.stop_fd < 0) return false;
        pollfd stop{.fd = m_options.stop_fd, .events = POLLIN, .revents = 0};
        return ::poll(&stop, 1, 0) > 0;
    }

    Ending read_failed(std::string cause) {
        log_line("Error reading input: " + cause);
        m_error = std::move(cause);
        return Ending::failed;
    }

    // False when serving must end (m_error says why).
    bool handle(const LineBuffer::Line& line) {
        Decision decision = line.overlong ? Decision(parse_error_answer()) : decide(line.text);
        if (auto* answer = std::get_if<Answer>(&decision)) return send(answer->message, !answer->unparsable);
        auto* call = std::get_if<ToolCall>(&decision);
        if (call == nullptr || m_queue.try_push(*call)) return true;
        log_line("Tool call queue full, processing synchronously");
        return send(answer_guarded(*call), false);
    }

    bool send(const json::Record& message, bool wrap_cause) { return send(json::dump(message), wrap_cause); }

    bool send(std::string text, bool wrap_cause) {
        auto sent = m_writer.send(std::move(text));
        if (sent) return true;
        m_error = wrap_cause ? "failed to write response: " + sent.error() : sent.error();
        log_line("Error handling message: " + m_error);
        return false;
    }

    const ServeOptions& m_options;
    CallQueue& m_queue;
    Writer& m_writer;
    LineBuffer m_lines;
    std::string m_error;
};

int g_stop_pipe_write = -1;

extern "C" void on_stop_signal(int) {
    int saved = errno;
    char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(g_stop_pipe_write, &byte, 1);
    errno = saved;
}

// The stop pipe's read end; SIGINT and SIGTERM no longer end the process but write to it.
Result<int> catch_stop_signals() {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return fail(std::string("pipe2: ") + std::strerror(errno));
    g_stop_pipe_write = ends[1];
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM})
        if (::sigaction(signal, &action, nullptr) != 0) return fail(std::string("sigaction: ") + std::strerror(errno));
    return ends[0];
}

}  // namespace

Result<void> serve(const ServeOptions& options) {
    Writer writer(options.output_fd);
    CallQueue queue(options.queue_capacity);
    std::vector<std::thread> workers;
    std::string start_error;
    for (std::size_t i = 0; i < options.workers; ++i) {
        try {
            workers.emplace_back(run_worker, std::ref(queue), std::ref(writer));
        } catch (const std::system_error& e) {
            start_error = std::string("start tool-call worker: ") + e.what();
            break;
        }
    }

    Ending ending = Ending::failed;
    Reader reader(options, queue, writer);
    if (start_error.empty()) ending = reader.run();
    queue.close(ending == Ending::input_ended ? CallQueue::Pending::finish : CallQueue::Pending::drop);
    for (std::thread& worker : workers) worker.join();

    if (!start_error.empty()) return fail(start_error);
    if (ending == Ending::stopped) return fail("context canceled");
    if (ending == Ending::failed) return fail(reader.error());
    return {};
}

int runMCP() {
    // A listing's answer runs to hundreds of kilobytes. Kept in the heap once freed, that memory serves
    // the next call again instead of going back to the system and being faulted in anew each time.
    ::mallopt(M_MMAP_THRESHOLD, 8 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 32 << 20);
    // Tool calls meet in the store one at a time, so a memory arena per worker would mostly reserve
    // address space (64 MiB each) for nothing.
    ::mallopt(M_ARENA_MAX, 2);
    // The same answer is larger than a default pipe: a pipe that takes it whole spares the writer a
    // wait for the client to drain each part. Refused (a file, say, or a system limit), nothing is lost.
    (void)::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
    auto stop_fd = catch_stop_signals();
    Result<void> served =
        stop_fd ? serve(ServeOptions{.input_fd = STDIN_FILENO, .output_fd = STDOUT_FILENO, .stop_fd = *stop_fd})
                : Result<void>(fail(stop_fd.error()));
    if (served) return 0;
    (void)write_all(STDERR_FILENO, "quarn-automation mcp: " + served.error() + "\n");
    return 1;
}

}  // namespace quarn::automation::mcp
