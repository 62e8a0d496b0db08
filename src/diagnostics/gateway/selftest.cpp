/*
 * Walks the chain from the stored access token to a streaming request and records one step for
 * each link. A Run object goes through all the steps: it holds the deadline, the tokens to mask
 * and the steps so far, so a token has to be handed to it before a text that could show it is
 * recorded. A missing access token or configuration ends the run early, while a failed provider
 * block or gateway token does not stop the streaming request. Steps report their failures through
 * the recorded list and not through an error of the whole run.
 */
#include "diagnostics/gateway/selftest.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "account/admin_http.hpp"
#include "account/auth_session.hpp"
#include "account/keychain.hpp"
#include "account/me_config.hpp"
#include "diagnostics/gateway/gateway_client.hpp"
#include "diagnostics/gateway/probe_selection.hpp"
#include "diagnostics/gateway/selftest_texts.hpp"
#include "diagnostics/gateway/streaming_probe.hpp"
#include "platform/base/utf8.hpp"
#include "platform/paths.hpp"
#include "shell/text.hpp"
#include "text/gateway_hint.hpp"
#include "text/proxy_values.hpp"
#include "text/redaction.hpp"

namespace quarn::history {
namespace {

using selftest_text::Text;

constexpr std::chrono::milliseconds admin_timeout{30'000};
constexpr std::chrono::milliseconds models_timeout{30'000};
constexpr std::size_t quoted_chars = 400;
constexpr std::size_t raw_config_chars = 300;
// With 50 ms or less left the run counts as out of time, so a step with 50 ms left is not started
// and one with 51 ms is.
constexpr std::chrono::milliseconds clock_slack{50};
// This text and the two below are searched for as plain text, not parsed as TOML, so they have to
// match what stands in config.toml character for character.
constexpr std::string_view provider_marker = "# >>> quarn managed (provider) >>>";
constexpr std::string_view provider_table = "[model_providers.quarn]";
constexpr std::string_view responses_wire = "wire_api = \"responses\"";

// The pattern depends on the language chosen while running, so fmt cannot check it when compiling.
// A pattern with more marks than arguments throws fmt::format_error.
template <typename... Args>
std::string format_text(std::string_view pattern, Args&&... args) {
    return fmt::format(fmt::runtime(pattern), std::forward<Args>(args)...);
}

// The state one run shares between its steps. The deadline is fixed once at construction and on
// the steady clock, so time spent in one step is gone for the later ones and a change of the
// system time does not move it.
class Run {
public:
    Run(bool english, std::chrono::milliseconds limit)
        : m_english(english), m_limit(limit), m_deadline(std::chrono::steady_clock::now() + limit) {}
    bool english() const { return m_english; }
    std::string_view text(const Text& t) const { return t.in(m_english); }

    // A token this run holds is masked wherever it shows up, also in forms the redaction cannot
    // recognise (a gateway echoing it as a bare word).
    void hold_secret(std::string_view secret) { m_secrets.emplace_back(secret); }
    // What a step may show of a text from outside: the held tokens masked and the text redacted, then cut.
    std::string quoted(std::string_view text, std::size_t max_chars) const {
        std::string masked(text);
        for (const auto& secret : m_secrets) mask_held_secret(masked, secret);
        return shell::truncate_chars(sanitize_diagnostic_text(masked), max_chars);
    }
    // What is left of the run's limit, and whether it ran out.
    std::chrono::milliseconds remaining() const {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
        // Past the deadline the difference is negative; callers see 0 instead.
        return std::max(left, std::chrono::milliseconds(0));
    }
    // A request cut short by the limit may return a little before it by this clock.
    bool out_of_time() const { return remaining() <= clock_slack; }
    // A request's own limit, cut to what is left of the run's (at least a millisecond: zero means none).
    std::chrono::milliseconds limit_for(std::chrono::milliseconds own) const {
        // With an own limit of 30,000 ms, 90,000 ms left give 30,000, 12,000 left give 12,000, and
        // nothing left gives 1. std::clamp needs its bounds in order, so `own` must be at least 1
        // ms.
        return std::clamp(remaining(), std::chrono::milliseconds(1), own);
    }
    // Divides as double to keep fractions: a limit of 1,500 ms is shown as 1.5 seconds.
    std::string limit_text() const {
        return format_text(text(selftest_text::limit_ran_out), static_cast<double>(m_limit.count()) / 1000.0);
    }
    // A step that the run's limit ended says so first.
    void record(std::string title, bool ok, std::optional<std::uint16_t> status, std::string detail) {
        // A passed step keeps its detail unchanged even when the time ran out during it. With an
        // empty detail the limit text stands alone, which is why steps that are not started pass
        // "".
        if (!ok && out_of_time()) detail = detail.empty() ? limit_text() : limit_text() + " · " + detail;
        // Details put together with format_text can hold pieces that did not go through quoted(),
        // so the held tokens are masked here once more. The title is not masked.
        for (const auto& secret : m_secrets) mask_held_secret(detail, secret);
        m_steps.push_back({std::move(title), ok, status, std::move(detail)});
    }
    void record(const Text& title, bool ok, std::optional<std::uint16_t> status, std::string detail) {
        record(std::string(text(title)), ok, status, std::move(detail));
    }
    // Callable only on an rvalue, because it moves the list out: it has to be the last use of the
    // run.
    std::vector<SelftestStep> steps() && { return std::move(m_steps); }

private:
    bool m_english;
    // Kept beside the deadline only for the wording of limit_text().
    std::chrono::milliseconds m_limit;
    std::chrono::steady_clock::time_point m_deadline;
    // Owned copies that are added to and never removed, so the first access token stays masked
    // after a refresh has replaced it.
    std::vector<std::string> m_secrets;
    std::vector<SelftestStep> m_steps;
};

// The admin requests take whole seconds.
int admin_timeout_seconds(const Run& run) {
    auto limit = run.limit_for(admin_timeout);
    // Rounds up, so 1 ms becomes 1 s and not 0, and 29,400 ms become 30 s. A request can therefore
    // outlast the run's limit by a little less than a second.
    return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(limit).count());
}

// A keychain that cannot be read counts as no stored workspace here, and the run goes on without
// one.
std::optional<std::string> stored_workspace() {
    auto value = account::keychain_get(account::active_workspace_key);
    return value ? *value : std::nullopt;
}

// The status and body of an answer, or none when no answer came; an unreadable body is empty.
struct Answer {
    std::uint16_t status = 0;
    std::string body{};
};
// Separates a gateway that answered with an error from one that did not answer. None is returned
// only for a failed outcome, so callers may then read outcome.error().
std::optional<Answer> answer_of(const http::Outcome& outcome) {
    if (outcome) return Answer{static_cast<std::uint16_t>(outcome->status), outcome->body};
    const http::Failure& failure = outcome.error();
    if (failure.kind == http::FailureKind::status)
        return Answer{static_cast<std::uint16_t>(failure.status), failure.body};
    if (failure.kind == http::FailureKind::body_unreadable && failure.status != 0)
        return Answer{static_cast<std::uint16_t>(failure.status), ""};
    return std::nullopt;
}

// Records exactly one step on every path, and returns a configuration only together with a passed
// one. A 401 leads to one token refresh and one repeat of the request; any other status from 400
// up ends the step.
std::optional<account::MeConfig> fetch_gateway_config(Run& run, std::string_view admin_url,
                                                      const std::string& access_token,
                                                      const std::optional<std::string>& workspace) {
    using namespace selftest_text;
    const std::string url = account::me_config_url(admin_url, workspace);
    if (run.out_of_time()) {
        run.record(config_title, false, std::nullopt, "");
        return std::nullopt;
    }
    auto outcome = account::bearer_get(url, access_token, admin_timeout_seconds(run));
    auto answer = answer_of(outcome);
    if (!answer) {
        run.record(config_title, false, std::nullopt,
                   format_text(run.text(admin_network_error), sanitize_diagnostic_text(outcome.error().message)));
        return std::nullopt;
    }
    if (answer->status == 401) {
        auto refreshed = account::refresh_access_with_snapshot(std::nullopt, admin_url);
        if (!refreshed) {
            run.record(config_title, false, 401,
                       format_text(run.text(refresh_failed), sanitize_diagnostic_text(refreshed.error())));
            return std::nullopt;
        }
        // Has to come before the repeated request, so that whatever its answer quotes is recorded
        // with the new token masked.
        run.hold_secret(refreshed->access_token);
        auto again = account::bearer_get(url, refreshed->access_token, admin_timeout_seconds(run));
        // A success whose body broke off counts as an empty body here too, as on the first request.
        auto repeated = answer_of(again);
        // A second 401 ends here as well, so the refresh is tried once and never loops.
        if (!repeated || repeated->status >= 400) {
            run.record(config_title, false, std::nullopt,
                       format_text(run.text(still_failed_after_refresh),
                                   sanitize_diagnostic_text(account::client_error_text(url, again.error()))));
            return std::nullopt;
        }
        // The repeated answer takes the place of the first, so both ways share the parsing below.
        answer = std::move(repeated);
    } else if (answer->status >= 400) {
        run.record(config_title, false, answer->status, run.quoted(answer->body, quoted_chars));
        return std::nullopt;
    }
    auto config = account::parse_me_config(answer->body);
    if (!config) {
        // The body carries the gateway token: only its redacted form is shown.
        run.record(
            config_title, false, 200,
            format_text(run.text(config_parse_failed), config.error(), run.quoted(answer->body, raw_config_chars)));
        return std::nullopt;
    }
    // Shows the workspace the answer names, else the one that was asked for, else the fixed label
    // for the server's default.
    std::string workspace_shown =
        config->workspace_id ? *config->workspace_id : workspace.value_or(std::string(server_default_workspace));
    run.record(config_title, true, 200,
               format_text(run.text(config_fetched), workspace_shown, sanitize_diagnostic_text(config->base_url),
                           config->models.size()));
    return std::move(*config);
}

// The file as text, or the system's reason why not.
Result<std::string> read_text(const std::filesystem::path& path) {
    // O_CLOEXEC keeps the descriptor out of child processes that another thread may start
    // meanwhile.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(std::system_category().message(errno));
    std::string text;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal broke off the read before it delivered data; the file is still good, so read
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close() may overwrite errno, so the reason is saved first.
            int error = errno;
            ::close(fd);
            return fail(std::system_category().message(error));
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // Checked on the whole text and not on each buffer, since a character of several bytes can lie
    // across two reads.
    if (!utf8::is_valid(text)) return fail("stream did not contain valid UTF-8");
    return text;
}

// The configuration text the probe selection reads; empty when it cannot be read.
std::string check_provider_block(Run& run) {
    using namespace selftest_text;
    auto home = shell::codex_home();
    if (!home) {
        run.record(codex_config_title, false, std::nullopt, std::string(run.text(no_codex_home)));
        return {};
    }
    const std::string path = (*home / "config.toml").string();
    auto text = read_text(path);
    if (!text) {
        run.record(codex_config_title, false, std::nullopt,
                   format_text(run.text(config_read_failed), path, text.error()));
        return {};
    }
    // Both texts are needed: the marker without the table, or the table without the marker, counts
    // as a missing block.
    bool present = text->find(provider_marker) != std::string::npos && text->find(provider_table) != std::string::npos;
    if (present) {
        // Whether wire_api is "responses" changes only the wording; the step passes either way.
        const Text& wire = text->find(responses_wire) != std::string::npos ? wire_responses : wire_not_responses;
        run.record(codex_config_title, true, std::nullopt,
                   format_text(run.text(provider_block_present), run.text(wire), path));
    } else {
        run.record(codex_config_title, false, std::nullopt, format_text(run.text(provider_block_missing), path));
    }
    // Handed back even when the block is missing, because the model selection uses the text
    // whatever this step found.
    return std::move(*text);
}

// Records its step and returns nothing: the streaming request is tried even when the gateway
// refused the token here.
void check_gateway_token(Run& run, const GatewayClient& client, const std::string& base, const std::string& token) {
    using namespace selftest_text;
    if (run.out_of_time()) {
        run.record(models_title, false, std::nullopt, "");
        return;
    }
    http::Request request = client.request("GET", base + "/models");
    request.bearer = token;
    request.timeout = run.limit_for(models_timeout);
    // Only the status matters: the model list itself is not read.
    request.body_sink = [](const http::Response&, std::string_view) { return http::SinkVerdict::stop; };
    auto outcome = http::send(request);
    auto answer = answer_of(outcome);
    if (!answer) {
        std::string masked = mask_env_proxy_values(outcome.error().message);
        run.record(models_title, false, std::nullopt,
                   format_text(run.text(gateway_network_error), sanitize_diagnostic_text(masked),
                               sanitize_diagnostic_text(base)));
    } else if (answer->status >= 400) {
        // The hint is worked out from the whole body, while the quoted part is cut to 400
        // characters after masking.
        run.record(models_title, false, answer->status,
                   format_text(run.text(hint_and_raw), classify_gateway_error(answer->body, run.english()),
                               run.quoted(answer->body, quoted_chars)));
    } else {
        run.record(models_title, true, answer->status, std::string(run.text(token_valid)));
    }
}

void probe_stream(Run& run, const GatewayClient& client, const std::string& base, const std::string& token,
                  const std::optional<SelftestProbeSelection>& selection) {
    using namespace selftest_text;
    // Comes before the look at the clock, since without a selection there is no model to put in
    // the title.
    if (!selection) {
        run.record(probe_title, false, std::nullopt, std::string(run.text(no_models)));
        return;
    }
    if (run.out_of_time()) {
        run.record(selftest_probe_step(*selection, run.english()), false, std::nullopt, "");
        return;
    }
    // Works on a copy, so the shortened limit holds for this request only and the caller's client
    // keeps its own.
    GatewayClient limited = client;
    limited.probe_limit = run.limit_for(client.probe_limit);
    ProbeResult result = probe_responses_streaming(limited, base, token, selection->model, selection->effort);
    std::optional<std::uint16_t> status;
    // 0 means that no answer arrived. It is left out here, so the JSON shows null and not a status
    // of 0.
    if (result.http_status != 0) status = result.http_status;
    std::string title = selftest_probe_step(*selection, run.english());
    if (result.ok) {
        run.record(
            std::move(title), true, status,
            format_text(run.text(probe_passed), result.latency_ms, result.provider.value_or(std::string(absent_value)),
                        result.response_id.value_or(std::string(absent_value))));
        return;
    }
    // A result that is not ok but names no error is treated as an empty text, so the step is
    // recorded all the same.
    std::string error = result.upstream_error.value_or("");
    run.record(std::move(title), false, status,
               format_text(run.text(hint_and_raw), classify_gateway_error(error, run.english()),
                           run.quoted(error, quoted_chars)));
}

}  // namespace

json::Record to_json(const SelftestStep& step) {
    json::Record out;
    out["step"] = step.step;
    out["ok"] = step.ok;
    out["http_status"] = json::or_null(step.http_status);
    out["detail"] = step.detail;
    return out;
}

json::Record to_json(const std::vector<SelftestStep>& steps) {
    // Starts as an array, so an empty list of steps gives [] and not null.
    json::Record out = json::Record::array();
    for (const auto& step : steps) out.push_back(to_json(step));
    return out;
}

// Used for a probe that ran, one that had no time left and one whose client could not be set up,
// so the title is the same in all three cases.
std::string selftest_probe_step(const SelftestProbeSelection& selection, bool english) {
    using namespace selftest_text;
    if (selection.effort) return format_text(probe_title_effort.in(english), selection.model, *selection.effort);
    return format_text(probe_title_model.in(english), selection.model);
}

std::vector<SelftestStep> run_gateway_selftest(std::string_view admin_url, std::string_view lang,
                                               std::chrono::milliseconds limit) {
    using namespace selftest_text;
    Run run(lang == "en", limit);
    auto workspace = stored_workspace();

    auto access = account::keychain_get(account::access_token_key);
    if (!access) {
        run.record(login_title, false, std::nullopt, format_text(run.text(keychain_failed), access.error()));
        return std::move(run).steps();
    }
    // Two levels are unpacked: the outer one says whether the keychain could be read, the inner
    // one whether it holds a token.
    if (!*access) {
        run.record(login_title, false, std::nullopt, std::string(run.text(no_access_token)));
        return std::move(run).steps();
    }
    // Held before the first request carries it, so every later step is recorded with it masked.
    run.hold_secret(**access);
    run.record(login_title, true, std::nullopt, std::string(run.text(access_token_found)));

    auto config = fetch_gateway_config(run, admin_url, **access, workspace);
    // Without a configuration there is no gateway address, token or model list for the remaining
    // steps to work with.
    if (!config) return std::move(run).steps();
    run.hold_secret(config->token);

    std::string config_text = check_provider_block(run);
    auto selection = select_probe(config_text, config->models);

    // The paths are appended with their own slash, so a base ending in "/" would otherwise give
    // "//models".
    std::string base = config->base_url;
    while (base.ends_with('/')) base.pop_back();
    auto client = gateway_client(base);
    if (!client) {
        std::string detail = format_text(run.text(proxy_setup_failed), client.error());
        run.record(models_title, false, std::nullopt, detail);
        // Both gateway steps need this client, so both are recorded as failed with the same detail
        // and the list still holds five steps. The title names the model when one was selected.
        run.record(selection ? selftest_probe_step(*selection, run.english()) : std::string(run.text(probe_title)),
                   false, std::nullopt, detail);
        return std::move(run).steps();
    }
    check_gateway_token(run, *client, base, config->token);
    probe_stream(run, *client, base, config->token, selection);
    return std::move(run).steps();
}

}  // namespace quarn::history
