// fixture_receipts.hpp — the receipt files that acceptance fixtures append to.
// All of them live in "quarn/controlled-ui" in the home folder (a plain folder, not the hidden
// ".quarn"). Writers in several threads may append to one file at once without a lock: each line
// goes out in one append-mode write, so lines never mix.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace quarn::shell {

// <home>/quarn/controlled-ui/<file_name>; none without a home folder or with an empty or relative one.
std::optional<std::filesystem::path> fixture_receipt_path(std::string_view file_name);

// Creates the folder with its missing parents and appends `json_line` plus a line feed in a single
// write. The file is created rw for everyone as the umask allows. Every failure is silent: a lost
// receipt must never disturb the app.
void append_fixture_receipt(std::string_view file_name, std::string_view json_line);

}  // namespace quarn::shell
