#include "diagnostics/reachability.hpp"

#include <array>

#include "diagnostics/bundle_texts.hpp"
#include "platform/base/unicode.hpp"
#include "shell/text.hpp"
#include "text/redaction.hpp"

namespace quarn::history {
namespace {

using bundle_text::Text;

struct ErrorClass {
    std::array<std::string_view, 4> marks;  // empty marks never match
    Text name;
};

// Read top down: an error naming both a time-out and TLS is a time-out.
constexpr std::array<ErrorClass, 5> error_classes{{
    {{"dns", "resolve", "lookup"}, {"DNS 解析失败", "DNS resolution failed"}},
    {{"timed out", "timeout"}, {"超时", "timeout"}},
    {{"reset"}, {"连接重置", "connection reset"}},
    {{"certificate", "tls", "handshake", "ssl"}, {"TLS/证书错误", "TLS/certificate error"}},
    {{"refused"}, {"连接被拒绝", "connection refused"}},
}};
constexpr Text other_error{"其它", "other"};

std::string_view error_class(std::string_view error, bool english) {
    const std::string lower = unicode::to_lower(error);
    for (const auto& row : error_classes)
        for (std::string_view mark : row.marks)
            if (!mark.empty() && lower.find(mark) != std::string::npos) return row.name.in(english);
    return other_error.in(english);
}

// The status of whatever answer arrived, also one whose body could not be read.
std::optional<long> answered_status(const http::Outcome& outcome) {
    if (outcome) return outcome->status;
    const http::Failure& failure = outcome.error();
    if (failure.kind == http::FailureKind::status) return failure.status;
    if (failure.kind == http::FailureKind::body_unreadable && failure.status != 0) return failure.status;
    return std::nullopt;
}

}  // namespace

std::string reachability_verdict(const http::Outcome& outcome, bool english) {
    if (auto status = answered_status(outcome)) {
        const std::string code = std::to_string(*status);
        return english ? "reachable (HTTP " + code + ")" : "可达（HTTP " + code + "）";
    }
    const std::string& error = outcome.error().message;
    std::string inner = std::string(error_class(error, english)) + ": " +
                        shell::truncate_chars(sanitize_diagnostic_text(error), reachability_detail_chars);
    return (english ? "unreachable — " : "不可达 — ") + inner;
}

std::string probe_reachability(std::string_view url, bool english,
                               const std::optional<std::filesystem::path>& ca_file) {
    http::Request request{.url = std::string(url),
                          .timeout = std::chrono::duration_cast<std::chrono::milliseconds>(reachability_timeout),
                          .ca_file = ca_file,
                          // The verdict needs the status line only.
                          .body_sink = [](const http::Response&, std::string_view) { return http::SinkVerdict::stop; }};
    return reachability_verdict(http::send(request), english);
}

}  // namespace quarn::history
