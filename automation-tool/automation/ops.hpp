// ops.hpp — creating and changing automations, shared by the command line and the MCP tools.
// Both store through Persist (row and file together) and hand back the record that was stored.
#pragma once

#include <string>
#include <string_view>

#include "automation/record.hpp"
#include "automation/time_zone.hpp"
#include "platform/base/result.hpp"

namespace quarn::automation {

// "quarn-" and 16 lower-case hex digits from the secure random source.
std::string genID();

// The caller's id or a new one; target type "project" by default, its project taken from the first
// working folder when none is given (refused when there is neither).
[[nodiscard]] Result<Automation> Create(std::string_view codexHome, Input in, const ZonedTime& now);

// Given fields replace stored ones; a rule that differs byte for byte gets a new next run from `now`.
// The read and the write form one step of the store, so concurrent updates of one id never lose a field.
[[nodiscard]] Result<Automation> Update(std::string_view codexHome, std::string_view id, Input in,
                                        const ZonedTime& now);

// The text Create refuses a project automation with when it has neither project id nor folder.
extern const std::string_view project_required_error;

}  // namespace quarn::automation
