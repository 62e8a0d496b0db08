// A phone's command through the cloud relay loop: the fake service sends a cmd, the loop types it into
// a fake DevTools page (the driver's pauses 0) and answers, all on loopback. Beside it, the same fake
// service with a bare client that echoes each text straight back: the floor any relay round trip pays.
#include <benchmark/benchmark.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "bridge/relay.hpp"
#include "commands/relay_state.hpp"
#include "platform/base/signals.hpp"
#include "platform/thread.hpp"
#include "platform/websocket.hpp"
#include "support/fake_devtools.hpp"
#include "support/fake_relay.hpp"

namespace {

using namespace quarn;
using namespace std::chrono_literals;

void relay_round_trip(benchmark::State& state) {
    testkit::FakeDevtools devtools;
    testkit::FakeRelay relay;
    bridge::RelaySettings settings;
    settings.cdp = {.port = devtools.port(), .sleep = [](std::chrono::milliseconds) {}};
    bridge::relay_start(relay.base(), "tok", "dev", "bench", "macos", settings);
    if (!relay.wait_connections(1)) throw std::runtime_error("the relay never connected");
    std::size_t sent = 0;
    for (auto _ : state) {
        relay.send_text(R"({"type":"cmd","id":")" + std::to_string(sent) + R"(","text":"hello"})");
        if (!relay.wait_received(++sent)) throw std::runtime_error("no result");
    }
    bridge::relay_stop();
    bridge::relay_wait_loops_ended(10s);
    wait_for_started_threads(10s);
}

void bare_echo(benchmark::State& state) {
    testkit::FakeRelay relay;
    auto connection = websocket::Connection::open(relay.base());
    if (!connection) throw std::runtime_error(connection.error());
    if (!relay.wait_connections(1)) throw std::runtime_error("the echo never connected");
    std::atomic<bool> done{false};
    std::thread echo([&] {
        while (!done.load()) {
            auto frame = connection->read(100ms);
            if (frame && frame->kind == websocket::FrameKind::text) (void)connection->send_text(frame->payload);
            if (!frame && !connection->is_open()) return;
        }
    });
    std::size_t sent = 0;
    for (auto _ : state) {
        relay.send_text(R"({"type":"cmd","id":")" + std::to_string(sent) + R"(","text":"hello"})");
        if (!relay.wait_received(++sent)) throw std::runtime_error("no echo");
    }
    done = true;
    echo.join();
    connection->close();
}

}  // namespace

BENCHMARK(relay_round_trip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(bare_echo)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);

// Our own entry: the test kit's library carries the tests' main.
int main(int argc, char** argv) {
    quarn::ignore_sigpipe();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
