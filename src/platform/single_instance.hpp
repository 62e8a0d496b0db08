// single_instance.hpp — one running app per user: a lock file held with flock and a Unix socket beside it
// through which a second launch hands its arguments to the first and ends.
// Both live in a folder of the user's with mode 0700; the first instance accepts a hand-over only from a
// peer with its own uid.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/result.hpp"

namespace quarn {

struct SecondLaunch {
    std::vector<std::string> args{};  // program name left out
    std::string cwd{};
};

// $XDG_RUNTIME_DIR/quarn when that is an absolute path, else /tmp/quarn-<uid>.
std::filesystem::path single_instance_folder();

class SingleInstance {
public:
    // held_elsewhere: another instance holds the lock but took no hand-over within about 2 s; this
    // launch must still not become a second app.
    enum class Role { first, handed_over, held_elsewhere };

    // Takes the lock in `folder` (created 0700; refused when it belongs to someone else or others may
    // enter it). When another instance holds it, sends it `launch` and answers handed_over.
    [[nodiscard]] static Result<SingleInstance> acquire(const std::filesystem::path& folder,
                                                        const SecondLaunch& launch);

    SingleInstance(SingleInstance&& other) noexcept;
    SingleInstance& operator=(SingleInstance&&) = delete;
    ~SingleInstance();

    Role role() const { return m_role; }
    // The listening socket of the first instance (for the main loop's watch); -1 otherwise.
    int listen_fd() const { return m_listen_fd; }
    // Accepts one waiting hand-over. None when the peer was refused or sent nothing usable.
    std::optional<SecondLaunch> accept_one();

private:
    SingleInstance() = default;
    Role m_role = Role::first;
    int m_lock_fd = -1;
    int m_listen_fd = -1;
    std::filesystem::path m_socket_path{};
};

// The wire form of a hand-over (one JSON object) and its reader.
std::string encode_launch(const SecondLaunch& launch);
std::optional<SecondLaunch> decode_launch(std::string_view text);

}  // namespace quarn
