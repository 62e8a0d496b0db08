#include "codex_control/codex_install.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "codex_control/archive_signature.hpp"
#include "codex_control/codex_intel.hpp"
#include "codex_control/onboarding_receipts.hpp"
#include "codex_control/status_threads.hpp"
#include "codex_control/system_tool.hpp"
#include "platform/base/fd_io.hpp"
#include "platform/base/utf8.hpp"
#include "platform/log.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/thread.hpp"

namespace quarn::codex_control {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::string_view command_name = "install_codex";
// The download lands in a sibling of a fresh random name first (so no link planted at a known name is
// followed) and takes the archive's name only once it has passed every check.
constexpr std::string_view partial_suffix = ".partial";
constexpr int partial_name_tries = 8;
// What the system reads before the first start of an app that came from a download: it then checks the
// app's signature. Flags "downloaded", the time in hex, the agent.
constexpr std::string_view quarantine_attribute = "com.apple.quarantine";

std::atomic<bool> g_install_running{false};

// Holds the one install slot; a moved-from claim holds nothing.
class Claim {
public:
    static std::optional<Claim> take() {
        if (g_install_running.exchange(true)) return std::nullopt;
        return Claim();
    }
    Claim(Claim&& other) noexcept : m_held(std::exchange(other.m_held, false)) {}
    Claim& operator=(Claim&&) = delete;
    ~Claim() {
        if (m_held) g_install_running.store(false);
    }

private:
    Claim() = default;
    bool m_held = true;
};

struct Checks {
    bool length = false;
    bool signature = false;
    bool digest = false;
    bool quarantine = false;

    // The receipt's account of what was checked before the archive reached the system, and whether the
    // system was asked to check it again.
    std::string detail() const {
        std::string text = "verified: https";
        if (length) text += ", length";
        if (signature) text += ", signature";
        if (digest) text += ", sha256";
        if (quarantine) text += ", quarantine";
        return text;
    }
};

std::string random_hex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    std::string out;
    for (unsigned char b : raw) out += fmt::format("{:02x}", b);
    return out;
}

// One install's events and receipts, timed from its start.
class Run {
public:
    explicit Run(const AppHandle& app) : m_app(app), m_start(Clock::now()) {}

    void receipt(std::string_view event, std::optional<std::string_view> detail = std::nullopt) const {
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_start).count();
        record_codex_onboarding_event(command_name, event, static_cast<std::uint64_t>(elapsed), detail);
    }
    void progress(std::string stage, std::uint64_t downloaded, std::optional<std::uint64_t> total,
                  std::optional<std::string> path = std::nullopt) const {
        emit_codex_install_progress(
            m_app, {.stage = std::move(stage), .downloaded = downloaded, .total = total, .path = std::move(path)});
    }
    void download_failed(InstallFailure code, std::string_view detail, std::uint64_t downloaded = 0,
                         std::optional<std::uint64_t> total = std::nullopt) const {
        receipt("dmg-download-failed", detail);
        emit_codex_install_progress(m_app, codex_install_failed_progress(code, downloaded, total, std::nullopt));
    }

private:
    const AppHandle& m_app;
    Clock::time_point m_start;
};

// The body of the answer in use, on its way into the temporary sibling.
class Transfer {
public:
    enum class Broke { no, file_create, write };

    Transfer(const Run& run, fs::path archive) : m_run(run), m_archive(std::move(archive)) {}
    ~Transfer() { close_file(); }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    http::SinkVerdict take(const http::Response& head, std::string_view chunk) {
        if (!m_answered && !open_file(head.content_length)) return http::SinkVerdict::stop;
        if (int error = write_all(m_fd, chunk); error != 0) {
            log::line(command_name, "write " + m_partial.string() + ": " + std::strerror(error));
            m_broke = Broke::write;
            return http::SinkVerdict::stop;
        }
        crypto_hash_sha256_update(&m_hash, reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size());
        m_downloaded += chunk.size();
        m_run.progress("downloading", m_downloaded, m_total);
        return http::SinkVerdict::more;
    }

    // The answer's body starts (or, for an empty body, ends without a chunk): create the file.
    bool open_file(std::optional<std::uint64_t> total) {
        m_answered = true;
        m_total = total;
        int error = 0;
        if (sodium_init() < 0) {
            log::line(command_name, "libsodium could not start");
            m_broke = Broke::file_create;
            return false;
        }
        crypto_hash_sha256_init(&m_hash);
        for (int attempt = 0; attempt < partial_name_tries && m_fd < 0; ++attempt) {
            m_partial = m_archive.string() + "." + random_hex(8) + std::string(partial_suffix);
            m_fd = ::open(m_partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            error = errno;
            if (m_fd < 0 && error != EEXIST) break;
        }
        if (m_fd >= 0) return true;
        log::line(command_name, "create " + m_partial.string() + ": " + std::strerror(error));
        m_partial.clear();
        m_broke = Broke::file_create;
        return false;
    }

    // The SHA-256 of every byte taken, in lower-case hex; once, after the body ended.
    std::string digest() {
        unsigned char out[crypto_hash_sha256_BYTES];
        crypto_hash_sha256_final(&m_hash, out);
        std::string hex;
        for (unsigned char b : out) hex += fmt::format("{:02x}", b);
        return hex;
    }

    // False when the last bytes could not be saved.
    bool close_file() {
        if (m_fd < 0) return true;
        int fd = std::exchange(m_fd, -1);
        return ::close(fd) == 0;
    }

    void discard() {
        close_file();
        std::error_code ignored;
        if (!m_partial.empty()) fs::remove(m_partial, ignored);
    }

    bool answered() const { return m_answered; }
    Broke broke() const { return m_broke; }
    std::uint64_t downloaded() const { return m_downloaded; }
    std::optional<std::uint64_t> total() const { return m_total; }
    const fs::path& partial() const { return m_partial; }

private:
    const Run& m_run;
    fs::path m_archive;
    fs::path m_partial{};  // empty until the answer's body starts
    crypto_hash_sha256_state m_hash{};
    int m_fd = -1;
    bool m_answered = false;
    Broke m_broke = Broke::no;
    std::uint64_t m_downloaded = 0;
    std::optional<std::uint64_t> m_total{};
};

// The download ended: either a transfer with the whole body in its file, or the failure was reported.
struct Downloaded {
    codex_intel::DownloadSource source;
    std::unique_ptr<Transfer> transfer;
};

// Whether something besides TLS vouches for the bytes of a source: a vendor signature the build can
// check, or the admin manifest's digest.
bool vouched_for(const codex_intel::DownloadSource& source) {
    return source.sha256 || (source.signature && !codex_intel::download_host().signing_key.empty());
}

std::optional<Downloaded> download(const Run& run, const fs::path& archive, InstallTiming timing) {
    auto sources = codex_intel::download_sources();
    std::optional<http::Failure> last_error;
    for (auto& source : sources) {
        auto transfer = std::make_unique<Transfer>(run, archive);
        // Bytes nothing else vouches for come only from the host that was named, never from where a
        // redirect leads.
        auto answer = macos_codex_dmg_request_with_timeouts(
            source.url, timing.connect, timing.read,
            [t = transfer.get()](const http::Response& head, std::string_view chunk) { return t->take(head, chunk); },
            !vouched_for(source));

        if (transfer->broke() != Transfer::Broke::no) {
            bool created = transfer->broke() == Transfer::Broke::write;
            if (created) transfer->discard();
            run.download_failed(InstallFailure::save, created ? "write" : "file-create", transfer->downloaded(),
                                transfer->total());
            return std::nullopt;
        }
        if (answer) {
            if (!transfer->answered() && !transfer->open_file(answer->content_length)) {
                run.download_failed(InstallFailure::save, "file-create", 0, transfer->total());
                return std::nullopt;
            }
            return Downloaded{std::move(source), std::move(transfer)};
        }
        const http::Failure& failure = answer.error();
        bool body_broke = failure.kind == http::FailureKind::body_unreadable && failure.status < 400;
        if (transfer->answered() || body_broke) {
            // A mirror's address may carry a signed query: it stays out of the log.
            log::line(command_name,
                      "download " + source.url.substr(0, source.url.find_first_of("?#")) + ": " + failure.message);
            transfer->discard();
            auto code = classify_codex_body_read_error(failure);
            run.download_failed(code, code == InstallFailure::timeout ? "timeout" : "read", transfer->downloaded(),
                                transfer->total());
            return std::nullopt;
        }
        last_error = failure;
    }

    auto code = last_error ? classify_codex_download_error(*last_error) : InstallFailure::unreachable;
    if (last_error) log::line(command_name, "no usable answer: " + last_error->message);
    run.download_failed(code, code == InstallFailure::timeout ? "timeout" : "unavailable");
    return std::nullopt;
}

// Length, signature and the rename into place; the archive's path when all passed.
std::optional<fs::path> check_and_place(const Run& run, Downloaded& got, const fs::path& archive, Checks& checks) {
    Transfer& t = *got.transfer;
    if (!t.close_file()) {
        t.discard();
        run.download_failed(InstallFailure::save, "write", t.downloaded(), t.total());
        return std::nullopt;
    }
    if (t.total()) {
        if (t.downloaded() != *t.total()) {
            log::line(command_name, "the body has " + std::to_string(t.downloaded()) + " bytes, the answer announced " +
                                        std::to_string(*t.total()));
            t.discard();
            run.download_failed(InstallFailure::read, "read", t.downloaded(), t.total());
            return std::nullopt;
        }
        checks.length = true;
    }
    auto key = codex_intel::download_host().signing_key;
    if (got.source.signature && !key.empty()) {
        if (auto verified = verify_archive_signature(t.partial(), *got.source.signature, key); !verified) {
            log::line(command_name, verified.error());
            t.discard();
            run.download_failed(InstallFailure::read, "signature", t.downloaded(), t.total());
            return std::nullopt;
        }
        checks.signature = true;
    }
    if (got.source.sha256) {
        if (std::string digest = t.digest(); digest != *got.source.sha256) {
            log::line(command_name, "the archive's SHA-256 " + digest + " is not the manifest's " + *got.source.sha256);
            t.discard();
            run.download_failed(InstallFailure::read, "sha256", t.downloaded(), t.total());
            return std::nullopt;
        }
        checks.digest = true;
    }
    std::error_code error;
    fs::rename(t.partial(), archive, error);
    if (error) {
        log::line(command_name, "rename to " + archive.string() + ": " + error.message());
        t.discard();
        run.download_failed(InstallFailure::save, "write", t.downloaded(), t.total());
        return std::nullopt;
    }
    return archive;
}

void install(const AppHandle& app, InstallTiming timing) {
    Run run(app);
    auto folder = codex_download_folder();
    if (!folder) return run.download_failed(InstallFailure::unreachable, "home-unavailable");
    std::error_code error;
    fs::create_directories(*folder, error);
    if (error) {
        log::line(command_name, "create " + folder->string() + ": " + error.message());
        return run.download_failed(InstallFailure::save, "directory-create");
    }

    run.receipt("dmg-download-started");
    run.progress("downloading", 0, std::nullopt);
    fs::path archive = *folder / install_archive_name;
    auto got = download(run, archive, timing);
    if (!got) return;
    Checks checks;
    auto placed = check_and_place(run, *got, archive, checks);
    if (!placed) return;

    std::uint64_t downloaded = got->transfer->downloaded();
    auto total = got->transfer->total();
    std::string shown = utf8::repair(placed->string());
    run.progress("opening", downloaded, total, shown);
    // Unmarked, the system would start the app without checking its signature: then it is not opened.
    std::string mark = fmt::format("0081;{:08x};quarn;", static_cast<std::uint64_t>(std::time(nullptr)));
    auto marked = process::run({.argv = {"xattr", "-w", std::string(quarantine_attribute), mark, placed->string()}});
    if (!marked || !marked->success()) {
        log::line(command_name,
                  marked ? "xattr exited with " + std::to_string(marked->exit_code.value_or(-1)) : marked.error());
        std::error_code ignored;
        fs::remove(*placed, ignored);
        run.receipt("dmg-open-failed", checks.detail() + ", quarantine-failed");
        emit_codex_install_progress(app, codex_install_failed_progress(InstallFailure::open, downloaded, total, shown));
        return;
    }
    checks.quarantine = true;
    auto opened = process::run({.argv = {"open", placed->string()}, .timeout = open_time_limit});
    if (!opened || !opened->success()) {
        log::line(command_name,
                  opened ? "open exited with " + std::to_string(opened->exit_code.value_or(-1)) : opened.error());
        run.receipt("dmg-open-failed", checks.detail());
        emit_codex_install_progress(app, codex_install_failed_progress(InstallFailure::open, downloaded, total, shown));
        return;
    }
    run.receipt("dmg-opened", checks.detail());
    run.progress("complete", downloaded, total, shown);
}

}  // namespace

json::Record CodexInstallProgress::to_json() const {
    json::Record out = json::Record::object();
    out["stage"] = stage;
    out["downloaded"] = downloaded;
    out["total"] = json::or_null(total);
    out["path"] = json::or_null(path);
    out["error"] = json::or_null(error);
    return out;
}

std::string_view install_failure_text(InstallFailure code) {
    switch (code) {
        case InstallFailure::unreachable:
            return "官方 Codex 安装包当前不可达，请重试或手动安装 ChatGPT 桌面应用";
        case InstallFailure::timeout:
            return "官方 Codex 安装包下载超时，请重试或手动安装 ChatGPT 桌面应用";
        case InstallFailure::read:
            return "读取官方 Codex 安装包失败，请重试或手动安装 ChatGPT 桌面应用";
        case InstallFailure::save:
            return "保存官方 Codex 安装包失败，请重试或手动安装 ChatGPT 桌面应用";
        case InstallFailure::open:
            return "无法打开官方 Codex 安装包，请重试或在 Finder 中手动打开下载文件";
    }
    return {};
}

std::optional<fs::path> codex_download_folder() {
    auto home = shell::home();
    if (!home || home->empty() || home->is_relative()) return std::nullopt;
    return *home / "Library" / "Application Support" / "quarn" / "codex-download";
}

http::Outcome macos_codex_dmg_request_with_timeouts(const std::string& url, std::chrono::milliseconds connect_timeout,
                                                    std::chrono::seconds read_timeout, http::BodySink sink,
                                                    bool within_origin) {
    return http::send({.url = url,
                       .connect_timeout = connect_timeout,
                       .stall_limit = read_timeout,
                       .redirects_within_origin = within_origin,
                       .schemes = http::Schemes::https_only,
                       .ca_file = codex_intel::download_host().ca_file,
                       .body_sink = std::move(sink)});
}

InstallFailure classify_codex_download_error(const http::Failure& failure) {
    return failure.timed_out ? InstallFailure::timeout : InstallFailure::unreachable;
}

InstallFailure classify_codex_body_read_error(const http::Failure& failure) {
    return failure.timed_out ? InstallFailure::timeout : InstallFailure::read;
}

CodexInstallProgress codex_install_failed_progress(InstallFailure code, std::uint64_t downloaded,
                                                   std::optional<std::uint64_t> total,
                                                   std::optional<std::string> path) {
    return {.stage = "failed",
            .downloaded = downloaded,
            .total = total,
            .path = std::move(path),
            .error = std::string(install_failure_text(code))};
}

void emit_codex_install_progress(const AppHandle& app, const CodexInstallProgress& progress) {
    (void)app->emit(install_progress_event, json::dump(progress.to_json()));
}

bool run_codex_install(const AppHandle& app, InstallTiming timing) {
    auto claim = Claim::take();
    if (!claim) {
        log::line(command_name, "an install is already running");
        return false;
    }
    install(app, timing);
    return true;
}

bool start_codex_install(const AppHandle& app, InstallTiming timing) {
    auto claim = Claim::take();
    if (!claim) {
        log::line(command_name, "an install is already running");
        return false;
    }
    auto started = start_thread(command_name, [app, timing, held = std::make_shared<Claim>(std::move(*claim))] {
        (void)held;  // released when the thread's work is gone
        install(app, timing);
    });
    if (!started) log::line(command_name, started.error());
    return started.has_value();
}

void bind_install_commands(shell::CommandHandlers& handlers, InstallTiming timing) {
    shell::bind_row(handlers, "install_codex",
                    [timing](const shell::CommandArgs&, const AppHandle& app) -> Result<std::string> {
                        (void)run_codex_install(app, timing);
                        return std::string("null");
                    });
}

shell::TrayCodexActions codex_tray_actions() {
    return {.act = [](const AppHandle& app) {
        tray_codex_action(app, [](const AppHandle& a) { (void)start_codex_install(a); });
    }};
}

}  // namespace quarn::codex_control
