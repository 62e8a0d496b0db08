/*
 * Drives the self-update from the manifest to the swapped bundle. Updater::check stores an offer
 * under m_mutex, and download_and_install works on a copy of it, so a check has to come first. The
 * order inside an install matters: the archive streams through the verifier into a staging folder,
 * its signature and signed version are checked, and only then is it unpacked and handed to
 * swap_in. A step that fails before swap_in returns early, with the installed bundle not yet
 * replaced.
 */
#include "shell/updater/updater.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "build_settings.hpp"
#include "platform/base/fd_io.hpp"
#include "platform/http.hpp"
#include "platform/unique_fd.hpp"
#include "shell/app_bundle.hpp"
#include "shell/updater/install.hpp"
#include "shell/updater/minisign.hpp"
#include "shell/updater/semver.hpp"
#include "shell/updater/unpack.hpp"

namespace quarn::shell::updater {
namespace {

namespace fs = std::filesystem;

// Only https: the manifest itself is unsigned, and over plain http anyone on the way could offer an
// older signed archive as the newest.
http::Request request_for(const UpdaterSettings& settings, std::string url) {
    http::Request request;
    request.url = std::move(url);
    request.schemes = http::Schemes::https_only;
    request.connect_timeout = settings.connect_timeout;
    request.stall_limit = settings.stall_limit;
    request.ca_file = settings.ca_file;
    return request;
}

// An HTTP status failure is worded here from its number; other kinds bring their own message.
std::string failure_text(const http::Failure& failure, std::string_view what) {
    if (failure.kind == http::FailureKind::status)
        return std::string(what) + ": the server answered HTTP " + std::to_string(failure.status);
    return std::string(what) + ": " + failure.message;
}

// Holds the flag for one scope. exchange sets it and returns the old value in a single step, so of
// two threads arriving together just one sees false and holds it.
class Guard {
public:
    explicit Guard(std::atomic<bool>& flag) : m_flag(flag), m_held(!flag.exchange(true)) {}
    ~Guard() {
        // A guard that was refused must leave the flag alone, or it would release the install
        // still running.
        if (m_held) m_flag.store(false);
    }
    bool held() const { return m_held; }

private:
    std::atomic<bool>& m_flag;
    bool m_held;
};

Result<void> download(const UpdaterSettings& settings, const ReleaseEntry& entry, const fs::path& file,
                      MinisignVerifier& verifier, const std::function<void(const DownloadEvent&)>& on_event) {
    // O_EXCL demands a new file, so the archive never goes into something that already lies at
    // that path.
    UniqueFd out(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out) return fail("create " + file.string() + ": " + std::strerror(errno));
    bool started = false;
    // The sink can return only a verdict, so the errno of a failed write is kept out here for the
    // check after send.
    int write_error = 0;
    auto request = request_for(settings, entry.url);
    request.body_sink = [&](const http::Response& head, std::string_view chunk) {
        // The length is known once the response head is there, so Started goes out with the first
        // chunk, ahead of its Progress.
        if (!started) {
            started = true;
            on_event({.kind = DownloadEvent::Kind::started, .content_length = head.content_length});
        }
        if (int err = write_all(out.get(), chunk); err != 0) {
            write_error = err;
            return http::SinkVerdict::stop;
        }
        // The verifier gets the same bytes in the same order as the file, and a chunk is reported
        // as progress after both have it.
        verifier.update(chunk);
        on_event({.kind = DownloadEvent::Kind::progress, .chunk_length = chunk.size()});
        return http::SinkVerdict::more;
    };
    auto answer = http::send(request);
    if (!answer) return fail(failure_text(answer.error(), "cannot download the update"));
    if (write_error != 0) return fail("write " + file.string() + ": " + std::strerror(write_error));
    // A response without a body never reaches the sink; Started is sent here so that listeners
    // still hear it before Finished.
    if (!started) on_event({.kind = DownloadEvent::Kind::started, .content_length = answer->content_length});
    // Brings out write errors that the system may have held back until the data reaches the disk.
    if (::fsync(out.get()) != 0) return fail("write " + file.string() + ": " + std::strerror(errno));
    return {};
}

}  // namespace

UpdaterSettings default_updater_settings(std::string current_version) {
    // The target and the time limits keep the defaults of UpdaterSettings. The bundle is stored as
    // a function, so it is looked up when an install starts and not here.
    return UpdaterSettings{
        .endpoint = std::string(build_settings::download_origin) + std::string(manifest_path),
        .public_key = std::string(build_settings::update_public_key),
        .current_version = std::move(current_version),
        .bundle = current_app_bundle,
    };
}

// The entry stays out of the record: the receiver sees what is offered, not the address or
// signature. A missing date or body becomes null, so the keys are always present.
json::Record UpdateOffer::to_json() const {
    json::Record record;
    record["version"] = version;
    record["currentVersion"] = current_version;
    record["date"] = json::or_null(date);
    record["body"] = json::or_null(body);
    return record;
}

std::string DownloadEvent::to_json() const {
    json::Record record;
    switch (kind) {
        case Kind::started:
            record["event"] = "Started";
            record["data"]["contentLength"] = json::or_null(content_length);
            break;
        case Kind::progress:
            record["event"] = "Progress";
            record["data"]["chunkLength"] = chunk_length;
            break;
        case Kind::finished:
            record["event"] = "Finished";
            break;
    }
    return json::dump(record);
}

Result<void> check_signed_version(std::string_view trusted_comment, std::string_view offered,
                                  std::string_view current_version) {
    constexpr std::string_view field = "version:";
    std::optional<std::string_view> named;
    std::size_t pos = 0;
    // Cuts the comment at blanks and tabs. In "file:app version:1.4.0" the second part gives
    // "1.4.0". Two separators in a row give an empty part that matches nothing, and if several
    // parts start with the field name the last one counts.
    while (pos < trusted_comment.size()) {
        std::size_t end = trusted_comment.find_first_of(" \t", pos);
        if (end == std::string_view::npos) end = trusted_comment.size();
        std::string_view part = trusted_comment.substr(pos, end - pos);
        if (part.starts_with(field)) named = part.substr(field.size());
        pos = end + 1;
    }
    if (!named) return fail("the update signature's trusted comment names no version");
    auto signed_version = parse_semver(*named);
    auto offered_version = parse_semver(offered);
    auto current = parse_semver(current_version);
    if (!signed_version || !offered_version || !current)
        return fail("the update's versions cannot be compared: signed " + std::string(*named) + ", offered " +
                    std::string(offered));
    // Neither being less means equal precedence, so versions that differ only in the build part,
    // such as 1.4.0+a and 1.4.0+b, count as the same.
    if (semver_less(*signed_version, *offered_version) || semver_less(*offered_version, *signed_version))
        return fail("the update archive is signed as version " + std::string(*named) + ", not the offered " +
                    std::string(offered));
    // Equal is refused as well: a build at 1.4.0 does not accept an archive signed as 1.4.0.
    if (!semver_less(*current, *signed_version))
        return fail("the update archive is signed as version " + std::string(*named) + ", not newer than " +
                    std::string(current_version));
    return {};
}

Result<std::optional<UpdateOffer>> offer_for(const ReleaseManifest& manifest, std::string_view current_version,
                                             std::string_view target) {
    auto current = parse_semver(current_version);
    if (!current) return fail("the running version " + current.error());
    // Compared before an entry is selected, so a build that is up to date gets "no offer" and not
    // an error when the manifest has no entry for its target.
    if (!semver_less(*current, manifest.semver)) return std::optional<UpdateOffer>{};
    auto entry = TRY(select_entry(manifest, target));
    return std::optional<UpdateOffer>(UpdateOffer{
        .version = manifest.version,
        .current_version = std::string(current_version),
        .date = manifest.pub_date,
        .body = manifest.notes,
        .entry = std::move(entry),
    });
}

Result<std::optional<UpdateOffer>> Updater::check() {
    auto request = request_for(m_settings, m_settings.endpoint);
    request.headers.push_back({"Accept", "application/json"});
    request.timeout = m_settings.manifest_limit;
    auto answer = http::send(request);
    // Running out of the overall limit gets its own message with the limit in it, 60000 ms by
    // default, so it can be told from a connection failure.
    if (!answer && answer.error().limit_ran_out)
        return fail("cannot fetch the update manifest: its limit of " +
                    std::to_string(m_settings.manifest_limit.count()) + " ms ran out");
    if (!answer) return fail(failure_text(answer.error(), "cannot fetch the update manifest"));
    auto manifest = TRY(parse_manifest(answer->body));
    auto offer = TRY(offer_for(manifest, m_settings.current_version, m_settings.target));
    // The lock is taken after the network work, so an install that wants the offer does not wait
    // for a slow server. A check that fails returns earlier and leaves the previous offer in
    // place.
    std::lock_guard lock(m_mutex);
    m_offer = offer;
    return offer;
}

Result<void> Updater::download_and_install(const std::function<void(const DownloadEvent&)>& on_event) {
    // Lives until the function returns, so the flag covers the download, the unpacking and the
    // swap, and is released on the error paths too.
    Guard guard(m_installing);
    if (!guard.held()) return fail("an update is being installed already");
    std::optional<UpdateOffer> offer;
    {
        std::lock_guard lock(m_mutex);
        // Copied, so a check that finishes during the install cannot change the entry being
        // downloaded or the version it is compared with.
        offer = m_offer;
    }
    if (!offer) return fail("no update to install: the last check found none");
    auto bundle = m_settings.bundle ? m_settings.bundle() : std::nullopt;
    // Settled before the download, so an app that runs outside a bundle fails without fetching
    // anything.
    if (!bundle || !bundle->is_absolute() || !fs::is_directory(*bundle))
        return fail("cannot update: the app does not run from an app bundle");
    auto verifier = TRY(MinisignVerifier::create(m_settings.public_key, offer->entry.signature));

    auto staging = TRY(StagingFolder::create_beside(*bundle));
    fs::path archive = staging.path() / "update.tar.gz";
    TRY(download(m_settings, offer->entry, archive, verifier, on_event));
    // The signature comes first: the trusted comment is worth comparing only once the archive and
    // its signature have passed.
    TRY(verifier.finish(archive));
    TRY(check_signed_version(verifier.trusted_comment(), offer->version, m_settings.current_version));
    on_event({.kind = DownloadEvent::Kind::finished});

    fs::path unpacked = staging.path() / "unpacked";
    std::error_code ec;
    // unpack_tar_gz needs an existing folder. A separate one keeps the archive's entries apart
    // from update.tar.gz and the backup, which lie in the same staging folder.
    if (!fs::create_directory(unpacked, ec)) return fail("cannot make " + unpacked.string() + ": " + ec.message());
    TRY(unpack_tar_gz(archive, unpacked));
    auto replacement = TRY(unpacked_bundle(unpacked));
    fs::path backup = staging.path() / "previous.app";
    auto swapped = swap_in(replacement, *bundle, backup);
    // If the swap failed with the bundle gone and the backup present, the staging folder holds the
    // user's previous app and has to be kept. The ec overloads of exists report errors without
    // throwing, so the swap's own error still gets returned.
    if (!swapped && !fs::exists(*bundle, ec) && fs::exists(backup, ec)) staging.keep();
    return swapped;
}

}  // namespace quarn::shell::updater
