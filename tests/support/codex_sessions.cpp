/*
 * Makes a real Codex CLI write session files by answering its model requests from a script. The
 * constructor registers a handler on the fake gateway and writes a config.toml that points Codex
 * there. Each exec or resume then runs Codex to its end, while the gateway calls back into the kit
 * for one scripted turn per request. The script position and the response counter are shared
 * between the test and the gateway's threads, so a mutex guards them. Afterwards the test reads
 * the session files and the recorded requests.
 */
#include "support/codex_sessions.hpp"

#include <algorithm>
#include <fstream>

namespace quarn::testkit {
namespace {

std::string response_created(const std::string& id) {
    return sse({sse_event(R"({"type":"response.created","response":{"id":")" + id + "\"}}")});
}

// Usage that tells the responses apart: response n reads 10n tokens in and n out.
std::string response_completed(const std::string& id, int number) {
    // Response 3 reports 30 tokens in, 3 out and 33 in total.
    std::string input = std::to_string(10 * number), output = std::to_string(number);
    return sse({sse_event(R"({"type":"response.completed","response":{"id":")" + id + R"(","usage":{"input_tokens":)" +
                          input + R"(,"input_tokens_details":null,"output_tokens":)" + output +
                          R"(,"output_tokens_details":null,"total_tokens":)" + std::to_string(11 * number) + "}}}")});
}

std::string output_item(json::Record item) {
    json::Record event = json::Record::object();
    event["type"] = "response.output_item.done";
    event["item"] = std::move(item);
    return sse({event});
}

json::Record assistant_message(const std::string& text) {
    json::Record content = json::Record::object();
    content["type"] = "output_text";
    content["text"] = text;
    json::Record item = json::Record::object();
    item["type"] = "message";
    item["role"] = "assistant";
    item["id"] = "msg_fake";
    item["content"] = json::Record::array({content});
    return item;
}

json::Record exec_command_call(const std::string& command, int number) {
    json::Record arguments = json::Record::object();
    arguments["cmd"] = command;
    json::Record item = json::Record::object();
    item["type"] = "function_call";
    item["name"] = "exec_command";
    // The arguments are JSON text inside a JSON string, so they are dumped here and escaped again
    // with the whole event: the command ls becomes "{\"cmd\":\"ls\"}".
    item["arguments"] = json::dump(arguments);
    // The response number keeps call ids distinct across the turns of one kit, so a tool's output
    // can be matched to its call.
    item["call_id"] = "call_" + std::to_string(number);
    return item;
}

Reply event_stream(std::vector<std::string> chunks, std::chrono::milliseconds gap = {}) {
    Reply reply;
    reply.content_type = "text/event-stream";
    reply.chunks = std::move(chunks);
    reply.chunk_delay = gap;
    return reply;
}

}  // namespace

CodexSessionKit::CodexSessionKit(TempHome& home, std::string provider) : m_home(home), m_work(home.root() / "work") {
    std::filesystem::create_directories(m_work);
    m_gateway.on("POST", "/v1/responses", [this](const RecordedRequest& request) { return answer(request); });
    // The provider name goes in as a quoted value and also as a bare table key, so a name with a
    // space or a dot would not work. The quiet settings come last because they open a table of
    // their own, and keys written after them would land in it.
    write_file(home.codex_home() / "config.toml",
               "model = \"test-model\"\nmodel_provider = \"" + provider + "\"\n\n[model_providers." + provider +
                   "]\nname = \"" + provider + "\"\nbase_url = \"" + base_url() +
                   "\"\nwire_api = \"responses\"\nrequest_max_retries = 1\nstream_max_retries = 1\n" +
                   std::string(quiet_settings));
    // Until a test sets a script, requests are answered with the message "done".
    m_turns = {ModelTurn::answer("done")};
}

// Starts the new turns from the first one but leaves the response counter running. After two
// responses, the first turn of a new script is still sent as resp_3 with 30 input tokens, so ids
// stay unique within the kit.
void CodexSessionKit::script(std::vector<ModelTurn> turns) {
    std::lock_guard lock(m_mutex);
    m_turns = std::move(turns);
    m_next_turn = 0;
}

Reply CodexSessionKit::answer(const RecordedRequest&) {
    ModelTurn turn;
    int number = 0;
    {
        std::lock_guard lock(m_mutex);
        // The index stops at the last turn: with two turns, requests one, two and three get turns
        // 0, 1 and 1. A script needs at least one turn, since at() throws on an empty list.
        turn = m_turns.at(std::min(m_next_turn, m_turns.size() - 1));
        ++m_next_turn;
        // Error turns count as well, and a retry by Codex is a request like any other, so it takes
        // the next turn and the next number.
        number = ++m_responses;
    }
    std::string id = "resp_" + std::to_string(number);
    switch (turn.kind) {
        case ModelTurn::Kind::answer:
            return event_stream(
                {response_created(id) + output_item(assistant_message(turn.text)) + response_completed(id, number)});
        case ModelTurn::Kind::tool_call:
            return event_stream({response_created(id) + output_item(exec_command_call(turn.text, number)) +
                                 response_completed(id, number)});
        case ModelTurn::Kind::http_error: {
            json::Map error = {{"error", {{"message", turn.text}, {"type", "invalid_request_error"}}}};
            Reply reply = Reply::json(json::dump(error), turn.status);
            reply.headers.emplace_back("x-request-id", turn.request_id);
            return reply;
        }
        case ModelTurn::Kind::quota_failed:
            // The failure arrives inside the event stream, after response.created, and not as an
            // HTTP error status as in the case above.
            return event_stream(
                {response_created(id) +
                 sse({sse_event(
                     R"({"type":"response.failed","response":{"id":")" + id +
                     R"(","error":{"code":"insufficient_quota","message":"You exceeded your current quota"}}})")})});
        case ModelTurn::Kind::cut:
            return event_stream({response_created(id)});
        case ModelTurn::Kind::stall:
            // The stream stays open until the gateway stops.
            return event_stream({response_created(id), ""}, std::chrono::minutes(5));
    }
    return Reply::text("", 500);
}

Result<process::Output> CodexSessionKit::exec(std::vector<std::string> args) {
    // The work folder is created as a plain directory, and codex exec refuses to run outside a Git
    // repository without this flag.
    args.insert(args.begin(), {"exec", "--skip-git-repo-check"});
    return run_codex(m_home, std::move(args), m_work);
}

Result<process::Output> CodexSessionKit::resume(std::vector<std::string> args) {
    // The subcommand has to follow exec directly; the caller's arguments come after the flag.
    args.insert(args.begin(), {"exec", "resume", "--skip-git-repo-check"});
    return run_codex(m_home, std::move(args), m_work);
}

std::vector<std::filesystem::path> CodexSessionKit::session_files() const {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    auto root = m_home.codex_home() / "sessions";
    // Before the first run there is no sessions folder, which gives an empty list and not an
    // error.
    if (!std::filesystem::exists(root, error)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error))
        if (entry.is_regular_file() && entry.path().extension() == ".jsonl") files.push_back(entry.path());
    // Directory iteration has no fixed order, so sorting the full paths makes the result
    // repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

// Reads just the first line, which holds the session record with the id in its payload. A missing
// or empty file, or a first line that is not a JSON object, gives an empty string.
std::string CodexSessionKit::session_id(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string first;
    std::getline(in, first);
    auto record = json::parse(first);
    if (!record || !record->is_object()) return {};
    return record->value("payload", json::Map::object()).value("id", "");
}

std::vector<RecordedRequest> CodexSessionKit::model_requests() const {
    return m_gateway.requests_to("/v1/responses");
}

// The kind travels in a request header whose value is itself JSON, so {"request_kind":"turn"}
// gives "turn". A request without the header, or with one that is not a JSON object, gives an
// empty string.
std::string CodexSessionKit::request_kind(const RecordedRequest& request) {
    auto metadata = request.header("x-codex-turn-metadata");
    if (!metadata) return {};
    auto parsed = json::parse(*metadata);
    if (!parsed || !parsed->is_object()) return {};
    return parsed->value("request_kind", "");
}

}  // namespace quarn::testkit
