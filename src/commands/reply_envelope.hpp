// reply_envelope.hpp — the payloads of reply events, built as generic maps (keys sorted).
#pragma once

#include <string>
#include <string_view>

#include "commands/command_table.hpp"
#include "platform/base/result.hpp"

namespace quarn::shell {

// The envelope for a thread row's result (`value` a JSON text). `data` is re-read as a generic map,
// so every record inside it comes out with sorted keys. `form` is one of the envelope deliveries.
std::string reply_envelope(Delivery form, std::string_view req_id, const Result<std::string>& value);

}  // namespace quarn::shell
