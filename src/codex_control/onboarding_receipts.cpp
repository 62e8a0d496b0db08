// onboarding_receipts.cpp — the onboarding receipt writer.
#include "codex_control/onboarding_receipts.hpp"

#include <algorithm>
#include <array>

#include "codex_control/codex_intel.hpp"
#include "fixtures/fixture_receipts.hpp"
#include "fixtures/onboarding_fixture.hpp"
#include "platform/base/env.hpp"
#include "platform/base/json.hpp"
#include "platform/base/unicode.hpp"
#include "platform/paths.hpp"

namespace quarn::codex_control {
namespace {

// An event missing from this list is dropped silently, so a new step leaves no receipt until its
// name is added here.
constexpr std::array<std::string_view, 10> known_events = {
    "dmg-download-started",
    "dmg-download-failed",
    "dmg-opened",
    "dmg-open-failed",
    "preflight-reachable",
    "preflight-timeout",
    "preflight-unreachable",
    "manual-fallback-presented",
    "negative-control-no-modal",
    "negative-control-modal-present",
};

// The page's events are the ones it records itself.
constexpr std::array<std::string_view, 3> page_events = {"negative-control-modal-present", "manual-fallback-presented",
                                                         "negative-control-no-modal"};
constexpr std::string_view page_command = "startCodexMacInstall";

// The environment wins over the launch argument. A value of only white space counts as absent, so
// a blank variable still lets the argument speak; a value that passes is returned untrimmed. With
// neither, the receipt carries null.
std::optional<std::string> source_sha() {
    if (auto value = env::text("QUARN_CODEX_ONBOARDING_SOURCE_SHA"); value && !unicode::trim(*value).empty())
        return value;
    if (auto value = codex_onboarding_argument("--quarn-codex-onboarding-source-sha=");
        value && !unicode::trim(*value).empty())
        return value;
    return std::nullopt;
}

// Without a download list the address is built from the host's authority and the fixed path, so a
// receipt names a target in either case.
std::string target_url() {
    auto urls = codex_intel::download_urls();
    if (!urls.empty()) return urls.front();
    return "https://" + codex_intel::download_host().authority + std::string(dmg_fallback_path);
}

}  // namespace

void record_codex_onboarding_event(std::string_view command, std::string_view event,
                                   std::optional<std::uint64_t> elapsed_ms, std::optional<std::string_view> detail) {
    // The checks come before anything is gathered, because target_url() may fetch the list: an
    // unknown event, a run without an acceptance mode or a missing home folder costs no lookup.
    if (std::ranges::find(known_events, event) == known_events.end()) return;
    auto mode = codex_onboarding_acceptance_mode();
    if (!mode || !shell::home()) return;

    json::Record line = json::Record::object();
    line["schema"] = onboarding_receipt_schema;
    line["source_sha"] = json::or_null(source_sha());
    line["mode"] = *mode;
    line["command"] = command;
    line["event"] = event;
    line["elapsed_ms"] = json::or_null(elapsed_ms);
    line["detail"] = detail ? json::Record(*detail) : json::Record(nullptr);
    // The caller has already measured elapsed_ms, so time spent on a fetch here does not count in
    // it.
    line["target_url"] = target_url();
    shell::append_fixture_receipt(onboarding_receipt_file, json::dump(line));
}

void bind_receipt_commands(shell::CommandHandlers& handlers) {
    shell::bind_row(handlers, "codex_onboarding_record",
                    [](const shell::CommandArgs& args, const AppHandle&) -> Result<std::string> {
                        // The page chooses only the event and its time; the command is fixed and
                        // the detail is null. A known event outside page_events, such as
                        // "dmg-opened", is ignored, so the page cannot report the app's own steps.
                        // The answer is the text null either way.
                        const std::string& event = args.text("event");
                        if (std::ranges::find(page_events, event) != page_events.end())
                            record_codex_onboarding_event(page_command, event, args.optional_u64("elapsedMs"),
                                                          std::nullopt);
                        return std::string("null");
                    });
}

}  // namespace quarn::codex_control
