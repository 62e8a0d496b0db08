// download_preflight.cpp — the download preflight. The probing threads are detached and may outlive
// their waiter, so everything they touch lives in reference-counted channel state.
#include "codex_control/download_preflight.hpp"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "codex_control/codex_intel.hpp"
#include "codex_control/onboarding_receipts.hpp"
#include "fixtures/onboarding_fixture.hpp"
#include "platform/http.hpp"

namespace quarn::codex_control {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view preflight_command = "codex_download_preflight";

CodexDownloadPreflight failed(std::string error, bool timed_out = false) {
    return {.reachable = false, .timed_out = timed_out, .error = std::move(error)};
}

// Verdicts from any number of senders; closed once every sender is gone, sent or not.
class Channel {
public:
    explicit Channel(std::size_t senders) : m_senders(senders) {}

    void send(CodexDownloadPreflight verdict) {
        std::lock_guard lock(m_mutex);
        m_verdicts.push_back(std::move(verdict));
        m_cv.notify_all();
    }
    void sender_done() {
        std::lock_guard lock(m_mutex);
        --m_senders;
        m_cv.notify_all();
    }
    // The next verdict; none when closed and drained, or when `deadline` passes first.
    std::optional<CodexDownloadPreflight> receive(std::optional<Clock::time_point> deadline = std::nullopt) {
        std::unique_lock lock(m_mutex);
        auto ready = [&] { return !m_verdicts.empty() || m_senders == 0; };
        if (deadline) {
            if (!m_cv.wait_until(lock, *deadline, ready)) return std::nullopt;
        } else {
            m_cv.wait(lock, ready);
        }
        if (m_verdicts.empty()) return std::nullopt;
        auto verdict = std::move(m_verdicts.front());
        m_verdicts.pop_front();
        return verdict;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<CodexDownloadPreflight> m_verdicts;
    std::size_t m_senders;
};

// Runs `work` on a detached thread that sends its verdict; the channel closes even if it throws.
template <typename Work>
void start_sender(std::shared_ptr<Channel> channel, Work work) {
    std::thread([channel = std::move(channel), work = std::move(work)] {
        struct Done {
            Channel& channel;
            ~Done() { channel.sender_done(); }
        } done{*channel};
        try {
            channel->send(work());
        } catch (...) {
        }
    }).detach();
}

}  // namespace

json::Record CodexDownloadPreflight::to_json() const {
    json::Record out = json::Record::object();
    out["reachable"] = reachable;
    out["timed_out"] = timed_out;
    out["error"] = json::or_null(error);
    return out;
}

CodexDownloadPreflight codex_download_preflight_probe_url(const std::string& url, PreflightTiming timing) {
    auto answer = http::send(http::Request{.method = "HEAD",
                                           .url = url,
                                           .timeout = timing.per_url,
                                           .connect_timeout = timing.per_url,
                                           .ca_file = codex_intel::download_host().ca_file});
    if (answer) return {.reachable = true, .timed_out = false, .error = std::nullopt};
    const auto& failure = answer.error();
    switch (failure.kind) {
        case http::FailureKind::refused:
            return failed("invalid-url");
        case http::FailureKind::status:
            return failed("HTTP " + std::to_string(failure.status));
        case http::FailureKind::transport:
            return failure.timed_out ? failed("timeout", true) : failed("unavailable");
        case http::FailureKind::body_unreadable:
            break;
    }
    return failed("unavailable");
}

CodexDownloadPreflight codex_download_preflight_probe(PreflightTiming timing) {
    auto urls = codex_intel::download_urls();
    if (urls.empty()) return failed("Intel Codex manifest unavailable");
    if (urls.size() == 1) return codex_download_preflight_probe_url(urls.front(), timing);

    auto channel = std::make_shared<Channel>(urls.size());
    for (auto& url : urls)
        start_sender(channel,
                     [url = std::move(url), timing] { return codex_download_preflight_probe_url(url, timing); });
    CodexDownloadPreflight kept = failed("unavailable");
    while (auto verdict = channel->receive()) {
        if (verdict->reachable) return *verdict;
        kept = std::move(*verdict);
    }
    return kept;
}

CodexDownloadPreflight codex_download_preflight(PreflightTiming timing) {
    auto mode = codex_onboarding_acceptance_mode();
    auto started = Clock::now();
    CodexDownloadPreflight verdict;
    if (mode == "timeout") {
        verdict = failed("timeout", true);
    } else if (mode == "fallback") {
        verdict = failed("unavailable");
    } else {
        auto channel = std::make_shared<Channel>(1);
        start_sender(channel, [timing] { return codex_download_preflight_probe(timing); });
        auto answer = channel->receive(started + timing.wait);
        verdict = answer ? std::move(*answer) : failed("timeout", true);
    }

    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    std::string_view event = verdict.reachable   ? "preflight-reachable"
                             : verdict.timed_out ? "preflight-timeout"
                                                 : "preflight-unreachable";
    record_codex_onboarding_event(preflight_command, event, static_cast<std::uint64_t>(elapsed),
                                  verdict.reachable ? std::nullopt : std::optional<std::string_view>(*verdict.error));
    return verdict;
}

void bind_preflight_commands(shell::CommandHandlers& handlers, PreflightTiming timing) {
    shell::bind_row(handlers, "codex_download_preflight",
                    [timing](const shell::CommandArgs&, const AppHandle&) -> Result<std::string> {
                        return json::dump(codex_download_preflight(timing).to_json());
                    });
}

}  // namespace quarn::codex_control
