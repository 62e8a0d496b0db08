#include "commands/reply_envelope.hpp"

#include "platform/base/json.hpp"

namespace quarn::shell {
namespace {

json::Map sorted_data(const Result<std::string>& value) {
    if (!value) return nullptr;
    auto parsed = json::parse(*value);
    return parsed ? std::move(*parsed) : json::Map(nullptr);
}

}  // namespace

std::string reply_envelope(Delivery form, std::string_view req_id, const Result<std::string>& value) {
    json::Map envelope = json::Map::object();
    envelope["req_id"] = std::string(req_id);
    switch (form) {
        case Delivery::voice_envelope:
            envelope["ok"] = value.has_value();
            if (value)
                envelope["data"] = sorted_data(value);
            else
                envelope["error"] = value.error();
            break;
        case Delivery::policy_envelope:
            envelope["ok"] = true;
            envelope["data"] = sorted_data(value);
            break;
        case Delivery::update_envelope:
            envelope["ok"] = true;
            envelope["data"] = sorted_data(value);
            envelope["error"] = nullptr;
            break;
        default:
            envelope["ok"] = value.has_value();
            envelope["data"] = sorted_data(value);
            envelope["error"] = value ? json::Map(nullptr) : json::Map(value.error());
            break;
    }
    return json::dump(envelope);
}

}  // namespace quarn::shell
