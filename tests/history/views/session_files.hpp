// session_files.hpp — small session-file lines in the shapes the Codex CLI writes, for tests that
// need one particular case the real CLI cannot be made to produce.
#pragma once

#include <optional>
#include <string>

#include "platform/base/json.hpp"

namespace quarn::testkit::lines {

// Each result ends in a newline, so a test builds a file by adding lines together. Without ts the
// timestamp key is left out, while an empty string is written as an empty timestamp; the two are
// different cases for a reader.
inline std::string record(std::string type, json::Map payload, std::optional<std::string> ts = std::nullopt) {
    json::Map line = json::Map::object();
    if (ts) line["timestamp"] = *ts;
    line["type"] = std::move(type);
    line["payload"] = std::move(payload);
    return json::dump(line) + "\n";
}

// Unlike the other helpers this one has a default time, so a session that starts with it has at
// least one timestamp.
inline std::string meta(std::string id, std::string cwd = "/w", std::string ts = "2025-03-01T10:00:00Z") {
    return record("session_meta", {{"id", std::move(id)}, {"cwd", std::move(cwd)}}, std::move(ts));
}

inline std::string turn(std::string model) {
    return record("turn_context", {{"model", std::move(model)}});
}

// A user message; `kinds` as Codex files them (absent in files of older versions).
inline std::string user(std::string text, std::optional<std::string> ts = std::nullopt,
                        std::optional<json::Map> kinds = json::Map::array({"user.text"})) {
    json::Map payload = {{"type", "message"},
                         {"role", "user"},
                         {"content", json::Map::array({{{"type", "input_text"}, {"text", std::move(text)}}})}};
    // An absent kinds leaves the whole key out, while an empty array is written as an empty list.
    // The first is taken for a user's text and the second is not.
    if (kinds) payload["internal_chat_message_metadata_passthrough"] = {{"content_item_kinds", *kinds}};
    return record("response_item", std::move(payload), std::move(ts));
}

// It has the role and shape of a user message and differs only in its kind, which is what keeps it
// out of titles and counts.
inline std::string harness(std::string text) {
    return user(std::move(text), std::nullopt, json::Map::array({"environments.environment_context"}));
}

// Answers carry output_text and no kinds, where prompts carry input_text.
inline std::string answer(std::string text, std::optional<std::string> ts = std::nullopt) {
    return record("response_item",
                  {{"type", "message"},
                   {"role", "assistant"},
                   {"content", json::Map::array({{{"type", "output_text"}, {"text", std::move(text)}}})}},
                  std::move(ts));
}

// The total is derived, so the counts agree with each other: 10 and 1 give 11. The cached and
// reasoning counts stay 0.
inline json::Map usage(int input, int output) {
    return {{"input_tokens", input},
            {"cached_input_tokens", 0},
            {"output_tokens", output},
            {"reasoning_output_tokens", 0},
            {"total_tokens", input + output}};
}

// This form names the response its counts belong to; token_count has no id and so can only be
// placed by its position in the file.
inline std::string usage_record(std::string response_id, json::Map counts) {
    return record("token_usage_record", {{"response_id", std::move(response_id)}, {"usage", std::move(counts)}});
}

// The counts sit two levels down, under info and last_token_usage, and are those of the last
// response.
inline std::string token_count(json::Map last) {
    return record("event_msg", {{"type", "token_count"}, {"info", {{"last_token_usage", std::move(last)}}}});
}

}  // namespace quarn::testkit::lines
