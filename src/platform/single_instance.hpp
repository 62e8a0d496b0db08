// single_instance.hpp — one running app per user: a lock file held with flock and a Unix socket beside it
// through which a second launch hands its arguments to the first and ends.
// Both live in a folder of the user's with mode 0700; the first instance accepts a hand-over only from a
// peer with its own uid, and reads hand-overs without ever waiting on a peer (its main loop runs them).
#pragma once

#include <chrono>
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

    // Takes the lock in `folder` (created 0700; an own folder that others may enter is tightened to 0700;
    // refused when it is a symbolic link, not a folder or someone else's). When another instance holds
    // the lock, sends it `launch` and answers handed_over.
    [[nodiscard]] static Result<SingleInstance> acquire(const std::filesystem::path& folder,
                                                        const SecondLaunch& launch);

    SingleInstance(SingleInstance&& other) noexcept;
    SingleInstance& operator=(SingleInstance&&) = delete;
    ~SingleInstance();

    Role role() const { return m_role; }
    // What the first instance's main loop watches: readable when a peer connects or sends; -1 otherwise.
    int watch_fd() const { return m_watch_fd; }
    // Accepts the waiting peers and reads what each has sent so far, never waiting for one. Answers the
    // hand-overs completed now (a peer's hand-over ends when it closes). Peers of another uid, hand-overs
    // that do not parse or grow too long, and peers silent for long are dropped.
    std::vector<SecondLaunch> take_hand_overs();

private:
    struct Peer {
        int fd = -1;
        std::string bytes{};
        std::chrono::steady_clock::time_point since{};
    };

    SingleInstance() = default;
    void accept_waiting();
    // Reads what `peer` has sent; false once it is finished with (a completed hand-over goes to `done`).
    bool read_peer(Peer& peer, std::vector<SecondLaunch>& done);

    Role m_role = Role::first;
    int m_lock_fd = -1;
    int m_listen_fd = -1;
    int m_watch_fd = -1;
    std::filesystem::path m_socket_path{};
    std::vector<Peer> m_peers{};
};

// The wire form of a hand-over (one JSON object) and its reader.
std::string encode_launch(const SecondLaunch& launch);
std::optional<SecondLaunch> decode_launch(std::string_view text);

}  // namespace quarn
