#include "diagnostics/network_section.hpp"

#include "build_settings.hpp"
#include "diagnostics/bundle_texts.hpp"
#include "diagnostics/proxy_lines.hpp"
#include "diagnostics/reachability.hpp"
#include "diagnostics/system_tools.hpp"
#include "platform/base/env.hpp"
#include "platform/http.hpp"
#include "text/endpoint.hpp"
#include "text/redaction.hpp"

namespace quarn::history {
namespace {

constexpr const char* proxy_variables[] = {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY",
                                           "http_proxy", "https_proxy", "all_proxy", "no_proxy"};
constexpr std::string_view masked_user_info = "***@";

std::string system_proxy_summary(bool english) {
    std::string summary;
    if (auto output = scutil_proxy_output())
        for (const auto& line : system_proxy_lines(*output)) {
            if (!summary.empty()) summary += "; ";
            summary += sanitize_diagnostic_text(line);  // a PAC address may carry credentials
        }
    return summary.empty() ? std::string(bundle_text::proxy_unavailable.in(english)) : summary;
}

}  // namespace

NetworkProbes build_network_probes() {
    return {.gateway_host = std::string(build_settings::gateway_probe_host),
            .download_host = std::string(build_settings::download_probe_host)};
}

std::string shown_proxy_value(std::string_view value) {
    std::string masked = mask_proxy_url(value);
    // The redaction would drop the "***@" mark that tells the reader a user was set; it sees the rest.
    std::size_t at = masked.find(masked_user_info);
    if (at == std::string::npos) return sanitize_diagnostic_text(masked);
    std::size_t rest = at + masked_user_info.size();
    return masked.substr(0, rest) + sanitize_diagnostic_text(std::string_view(masked).substr(rest));
}

std::string network_section(const NetworkProbes& probes, bool english) {
    std::string text;
    for (const char* name : proxy_variables) {
        auto value = env::text(name);
        if (!value || value->empty()) continue;
        text += "env " + std::string(name) + ": " + shown_proxy_value(*value) + "\n";
    }
    text += std::string(bundle_text::system_proxy.in(english)) + ": " + system_proxy_summary(english) + "\n";
    for (const std::string& host : {probes.gateway_host, probes.download_host})
        text += "DNS " + host + ": " + probe_dns(host, english, probes.resolve) + "\n";
    const std::string direct(bundle_text::direct.in(english));
    text += direct + " " + probes.gateway_host + ": " +
            probe_reachability("https://" + probes.gateway_host + "/v1/models", english, probes.ca_file) + "\n";
    text += direct + " " + probes.download_host + ": " +
            probe_reachability("https://" + probes.download_host + "/", english, probes.ca_file) + "\n";
    text += std::string(bundle_text::certificate.in(english)) + "\n";
    return text;
}

}  // namespace quarn::history
