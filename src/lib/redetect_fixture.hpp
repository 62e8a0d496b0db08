// redetect_fixture.hpp — the controlled-UI redetect fixture: a harness asks for the Codex status
// without any window, sign-in or network, and reads the receipt from standard output and a file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "codex_control/codex_status.hpp"
#include "platform/base/json.hpp"

namespace quarn::lib {

// QUARN_CONTROLLED_UI_FIXTURE is exactly "redetect-v1" (untrimmed, valid text), or an argument after the
// program path is exactly "--quarn-controlled-ui=redetect-v1".
bool redetect_fixture_requested(const std::vector<std::string>& args);

json::Record redetect_receipt(const codex_control::CodexStatus& status);

// Forces a fresh status, writes ~/quarn/controlled-ui/redetect-v1.json through a temporary sibling
// (silently skipped on any failure) and prints the receipt.
void run_redetect_fixture();

}  // namespace quarn::lib
