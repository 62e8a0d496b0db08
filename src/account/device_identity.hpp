// device_identity.hpp — the device id sent as X-Device-Id and the machine's readable name.
#pragma once

#include <string>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"

namespace quarn::account {

// The stored device id (any stored value longer than 15 bytes), or a new one of 32 to 64 lower-case hex
// digits. A new id is stored only when the store confirmed there was none (or a shorter value); after a
// failed read the new id serves this call without replacing what may still be stored. Never fails.
std::string device_id_get_or_create();

// `scutil --get ComputerName`, else `hostname`, trimmed; empty text when neither answers.
std::string host_name();

// {"device_id": …, "device_name": …}; fails with secret_store_locked while the store is locked: the
// page would sign in with an id made up for the one call, which the server counts as another device.
[[nodiscard]] Result<json::Record> device_identity();

}  // namespace quarn::account
