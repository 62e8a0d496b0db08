/*
 * Asks a freshly started app-server child for its skills by writing JSON-RPC messages, one per
 * line, and waiting on a queue for the answers. The calling thread writes and waits, while a
 * second thread reads the child's output, parses it line by line and feeds the queue. The order is
 * fixed: request 1, its answer, the initialized notification, request 2, its answer. An item that
 * arrives out of this order ends the exchange with an error, and the child is stopped once the
 * exchange is over, whatever its outcome.
 */
#include "plugin_integrity/runtime_skills.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

#include "platform/base/json.hpp"
#include "platform/base/utf8.hpp"
#include "platform/piped_child.hpp"
#include "platform/process.hpp"
#include "platform/thread.hpp"

namespace quarn::plugin_integrity {
namespace {

// The client version is fixed: the app-server sees the read-back as a client of its own.
std::string initialize_request() {
    json::Map params = {{"capabilities", {{"experimentalApi", true}}},
                        {"clientInfo", {{"name", "quarn-plugin-readback"}, {"version", "0.7.1"}}}};
    return json::dump(json::Map{{"id", 1}, {"jsonrpc", "2.0"}, {"method", "initialize"}, {"params", params}}) + "\n";
}

// Carries no id, so no answer is awaited for it; converse sends the next request right behind it.
std::string initialized_notification() {
    return json::dump(json::Map{{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", json::Map::object()}}) + "\n";
}

std::string skills_request(const std::filesystem::path& cwd) {
    // A path may hold bytes that are not UTF-8, which JSON text cannot carry, so they are repaired
    // first.
    json::Map params = {{"cwds", json::Map::array({utf8::repair(cwd.string())})}, {"forceReload", true}};
    return json::dump(json::Map{{"id", 2}, {"jsonrpc", "2.0"}, {"method", "skills/list"}, {"params", params}}) + "\n";
}

// Failures are wrapped in RuntimeSkills rather than returned as a plain error item, so converse
// can still tell an answer to request 2 from a failure of the reader.
RuntimeItem parse_skills_answer(const json::Map& answer) {
    if (answer.contains("error")) return RuntimeSkills{fail("skills/list 返回错误: " + json::dump(answer["error"]))};
    const json::Map* data = nullptr;
    if (auto result = answer.find("result"); result != answer.end() && result->is_object())
        if (auto found = result->find("data"); found != result->end() && found->is_array()) data = &*found;
    if (!data) return RuntimeSkills{fail("skills/list 响应缺少 result.data")};

    std::vector<RuntimeSkill> skills;
    for (const auto& entry : *data) {
        if (!entry.is_object()) continue;
        auto list = entry.find("skills");
        if (list == entry.end() || !list->is_array()) continue;
        for (const auto& skill : *list) {
            if (!skill.is_object()) continue;
            auto name = skill.find("name"), path = skill.find("path"), enabled = skill.find("enabled");
            if (name == skill.end() || !name->is_string() || path == skill.end() || !path->is_string() ||
                enabled == skill.end() || !enabled->is_boolean())
                continue;
            skills.push_back({name->get<std::string>(), path->get<std::string>(), enabled->get<bool>()});
        }
    }
    // Equal paths keep the order in which the app-server listed them, and duplicates stay in the
    // list.
    std::ranges::stable_sort(skills, {}, &RuntimeSkill::path);
    return RuntimeSkills{std::move(skills)};
}

Result<void> send_request(process::PipedChild& child, const std::string& message) {
    if (auto written = child.write_input(message); !written)
        return fail("Codex app-server 请求写入失败: " + written.error());
    return {};
}

Result<std::vector<RuntimeSkill>> converse(process::PipedChild& child, QueueReceiver<RuntimeItem>& answers,
                                           const std::filesystem::path& cwd, const RuntimeWaits& waits) {
    TRY(send_request(child, initialize_request()));
    // Each wait takes one item, so an exit text queued behind an answer is seen only by the next
    // wait.
    auto first = answers.receive_for(waits.initialize);
    if (!first) return fail("Codex app-server initialize 超时");
    if (!*first) return fail(std::move(*first).error());
    if (std::holds_alternative<RuntimeSkills>(**first)) return fail("Codex app-server initialize 响应顺序无效");

    TRY(send_request(child, initialized_notification()));
    TRY(send_request(child, skills_request(cwd)));
    auto second = answers.receive_for(waits.skills);
    child.close_input();
    if (!second) return fail("Codex app-server skills/list 超时");
    if (!*second) return fail(std::move(*second).error());
    auto* skills = std::get_if<RuntimeSkills>(&**second);
    if (!skills) return fail("Codex app-server skills/list 响应顺序无效");
    // This can still be an error: the error text of the answer itself is returned unchanged.
    return std::move(skills->skills);
}

}  // namespace

std::optional<RuntimeItem> parse_runtime_event(std::string_view line) {
    auto message = json::parse(line);
    if (!message || !message->is_object()) return std::nullopt;
    auto id = message->find("id");
    if (id == message->end() || !id->is_number_integer()) return std::nullopt;
    // 1 and 2 are the ids written by initialize_request and skills_request, so both sides have to
    // change together.
    if (*id == 1) {
        if (message->contains("error")) return RuntimeItem(fail("initialize 返回错误"));
        return RuntimeItem(RuntimeInitialized{});
    }
    if (*id == 2) return parse_skills_answer(*message);
    return std::nullopt;
}

void read_app_server_output(UniqueFd output, QueueSender<RuntimeItem> sender) {
    // False once the receiver has gone.
    auto pass_on = [&](std::string_view line) {
        if (line.ends_with('\r')) line.remove_suffix(1);
        auto item = parse_runtime_event(line);
        // A line that yields no item counts as passed on, so reading continues.
        return !item || sender.send(std::move(*item));
    };
    std::array<char, 8192> buffer;
    std::string pending;
    for (;;) {
        ssize_t n = ::read(output.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer.data(), static_cast<std::size_t>(n));
        std::size_t start = 0;
        // A read can end in mid-line or bring several lines. With {"id":1}, a line feed and {"i
        // pending, the first 8 characters are passed on, start becomes 9 and {"i stays for the
        // next read.
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
            if (!pass_on(std::string_view(pending).substr(start, end - start))) return;
            start = end + 1;
        }
        pending.erase(0, start);
    }
    // The output may end without a final line feed; what is left is then treated as a last line.
    if (!pending.empty() && !pass_on(pending)) return;
    output.reset();
    (void)sender.send(fail(std::string(app_server_exited)));
}

Result<std::vector<RuntimeSkill>> read_runtime_skills(const std::filesystem::path& cli,
                                                      const std::filesystem::path& codex_home,
                                                      const std::filesystem::path& cwd, RuntimeWaits waits) {
    auto child = process::PipedChild::spawn(
        {.argv = {cli.string(), "app-server", "--stdio"}, .env_set = {{"CODEX_HOME", codex_home.string()}}});
    if (!child) return fail("Codex app-server 启动失败: " + process::start_failure_cause(child.error()));

    auto [sender, answers] = make_queue<RuntimeItem>();
    // std::function wants a copyable callable; the reader's stream and sender travel in a shared box.
    struct ReaderEnds {
        UniqueFd output;
        QueueSender<RuntimeItem> sender;
    };
    // The thread body moves both ends out of the box, so it can run only once. The child keeps its
    // input side for converse.
    auto ends = std::make_shared<ReaderEnds>(ReaderEnds{child->take_output(), std::move(sender)});
    auto started = start_thread("plugin readback", [ends] {
        read_app_server_output(std::move(ends->output), std::move(ends->sender));
    });
    if (!started) return fail("Codex app-server 启动失败: " + started.error());

    auto skills = converse(*child, answers, cwd, waits);
    // Needed after a timeout too: the reader may still be blocked in read, and the end of the
    // child's output is what releases it.
    child->stop();
    return skills;
}

}  // namespace quarn::plugin_integrity
