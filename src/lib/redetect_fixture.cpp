/*
 * Produces a one-line JSON receipt of a freshly computed Codex status. run checks for the request
 * before it takes the single instance or opens a display, and returns 0 afterwards, so a receipt
 * can be taken next to a running app. Once serialized, the receipt goes to standard output whether
 * or not the file could be written.
 */
#include "lib/redetect_fixture.hpp"

#include <cstdio>
#include <fstream>
#include <system_error>

#include "fixtures/fixture_receipts.hpp"
#include "platform/base/env.hpp"

namespace quarn::lib {

bool redetect_fixture_requested(const std::vector<std::string>& args) {
    if (env::text("QUARN_CONTROLLED_UI_FIXTURE") == "redetect-v1") return true;
    for (const auto& a : args)
        if (a == "--quarn-controlled-ui=redetect-v1") return true;
    return false;
}

json::Record redetect_receipt(const codex_control::CodexStatus& status) {
    json::Record receipt;
    receipt["schema"] = "quarn-controlled-redetect-v1";
    receipt["fixture"] = "redetect-v1";
    receipt["platform"] = "macos";
    receipt["invocation"] = "redetect_codex";
    // These flags are fixed statements about this path; they are not read from `status`.
    receipt["auth_required"] = false;
    receipt["session_created"] = false;
    receipt["network_accessed"] = false;
    receipt["status"] = status.to_json();
    return receipt;
}

void run_redetect_fixture() {
    auto status = codex_control::compute_codex_status(codex_control::Refresh::force);
    std::string line;
    try {
        // The strict handler makes dump throw on invalid UTF-8, so a bad string in the status ends
        // here with a message and neither output is written.
        line = redetect_receipt(status).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "controlled UI fixture serialization failed: %s\n", e.what());
        return;
    }
    line += "\n";
    if (auto receipt = shell::fixture_receipt_path("redetect-v1.json")) {
        auto folder = receipt->parent_path();
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (!ec) {
            // The temporary file sits in the same folder, so the rename replaces the receipt in
            // one step and a reader sees the old one or the whole new one.
            auto tmp = folder / ".redetect-v1.json.tmp";
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out << line;
            out.close();
            // Tested after close, which flushes: a failed open, write or flush keeps the previous
            // receipt in place.
            if (out) {
                std::filesystem::rename(tmp, *receipt, ec);
                if (ec) std::filesystem::remove(tmp, ec);
            }
        }
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace quarn::lib
