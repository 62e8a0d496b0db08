// child_process.hpp — a long-running child whose standard input we keep: it ends when we close it.
// The child sees no descriptor of ours but the read end of that pipe (stdout and stderr go to
// /dev/null) and default signal dispositions. It is reaped by its pid only, never by waiting for
// any child; a Child still running when destroyed is killed and reaped.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/result.hpp"

namespace quarn::process {

class Child {
public:
    Child() = default;
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    pid_t pid() const { return m_pid; }
    // 0, or the errno of the failed write.
    [[nodiscard]] int write_input(std::string_view bytes);
    void close_input();
    // Whether it has ended (then it is reaped); an error when the status cannot be queried.
    [[nodiscard]] Result<bool> exited();
    void kill();
    // Blocks until it has ended and is reaped.
    void wait();

private:
    friend Result<Child> spawn_child(const std::filesystem::path&, const std::vector<std::string>&);
    Child(pid_t pid, int input) : m_pid(pid), m_input(input) {}
    void release();
    pid_t m_pid = -1;
    int m_input = -1;
    bool m_reaped = false;
};

// Starts `program` with `args` and this process's environment, its standard input a pipe we hold.
// Fails with the operating system's cause when it cannot be started.
[[nodiscard]] Result<Child> spawn_child(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace quarn::process
