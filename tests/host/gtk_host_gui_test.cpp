// The real GTK/WebKitGTK host under a headless display: the page bridge, events from other threads,
// refused messages, every asset of the page served byte for byte, closing, the tray's quit item.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtk/gtk.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "commands/dispatcher.hpp"
#include "lib/app.hpp"
#include "platform/base/json.hpp"
#include "platform/host_gtk/asset_table.hpp"
#include "platform/host_gtk/content_policy.hpp"
#include "platform/host_gtk/gtk_host.hpp"
#include "platform/thread.hpp"
#include "shell/boot_stage.hpp"
#include "shell/main_window.hpp"
#include "shell/tray_menu.hpp"
#include "shell/updater/commands.hpp"
#include "support/fake_http_server.hpp"
#include "support/release_kit.hpp"
#include "support/temp_home.hpp"
#include "voice/start_admission.hpp"

namespace quarn::test_page_assets {
// The small pages written for these tests, such as `index.html` and `framework.html`. Tests that
// need the built page of the app take `page_assets::asset_table()` instead.
host_gtk::AssetTable asset_table();
}

namespace quarn::host_gtk {
namespace {

// Spins the main loop until `done` holds or the limit passes.
bool spin_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    // The condition is checked before the clock, so one that already holds succeeds whatever the
    // limit. The iteration does not block, which keeps the limit effective when no event arrives.
    // Callbacks dispatched by the main loop run inside this call on the test's own thread.
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Connects a real host to a page that reports back. The page calls the command `result`,
// `on_invoke` stores its arguments, and the test spins the loop until they are there. A test that
// runs several scripts must reset `result` before each, or the wait ends at once on the old
// report.
class GtkHostTest : public testing::Test {
protected:
    void SetUp() override {
        // `gtk_init_check` returns false without a display, where `gtk_init` would end the whole
        // process.
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display (the GUI tests run under Xvfb)";
    }

    // The caller owns the host and must keep the returned pointer for as long as the page is
    // needed. The fixture keeps only a weak one, so the callbacks stored with the host do not hold
    // it alive in a circle.
    std::shared_ptr<GtkHost> make_host(AssetTable assets, PluginCommands plugins = {}) {
        GtkHostOptions options{
            .assets = assets,
            .icons = app_icons::asset_table(),
            .package_version = "0.7.2035",
            .invoke =
                [this](const std::string& cmd, const json::Map& args, Respond respond) {
                    // Noted before it is answered, so `calls` also lists commands that fail or are
                    // unknown, in order of arrival. Commands the host refuses or handles by itself
                    // do not show up here.
                    calls.push_back(cmd);
                    on_invoke(cmd, args, std::move(respond));
                },
            .plugin_commands = std::move(plugins),
            .on_run_event =
                [this](RunEvent event) {
                    run_events.push_back(event);
                    // Besides being recorded, the event goes through the app's own handling, whose
                    // effects the quit test checks. The lock yields nothing while the host is
                    // being destroyed, and the event is then only recorded.
                    if (auto host = weak.lock()) lib::on_run_event(host, event);
                },
            .mock_capture_devices = true,
        };
        auto host = std::make_shared<GtkHost>(std::move(options));
        weak = host;
        return host;
    }

    // The framework commands' page, loaded and ready for a probe.
    std::shared_ptr<GtkHost> framework_page(PluginCommands plugins = {}) {
        auto host = make_host(test_page_assets::asset_table(), std::move(plugins));
        // EXPECT and not ASSERT, since a function that returns a value cannot use the fatal form.
        // A failed load is reported here and the test goes on with the host.
        EXPECT_TRUE(host->build_window(
            WindowSpec{.label = "main", .page = "framework.html", .title = "t", .size = {400, 300}}));
        EXPECT_TRUE(spin_until([&] { return result.has_value(); })) << "the framework page never loaded";
        // The page reports once by itself when it has loaded. Dropping that report makes the next
        // wait depend on the test's own script.
        result.reset();
        return host;
    }

    // The app's side of the bridge, reduced to a few commands. `echo` gives the arguments back,
    // the two `fail_` commands reject with a text and with an object, and the worker commands emit
    // from another thread. Every branch responds, because the page's promise would otherwise stay
    // pending and the test would run into its time limit.
    void on_invoke(const std::string& cmd, const json::Map& args, Respond respond) {
        if (cmd == "echo") {
            respond(true, json::dump(args));
        } else if (cmd == "fail_text") {
            respond(false, json::string_text("boom"));
        } else if (cmd == "fail_message") {
            respond(false, R"({"message":"keychain said no"})");
        } else if (cmd == "start_worker") {
            auto host = weak.lock();
            // The thread is detached, so it takes its own shared pointer to keep the host alive
            // until the event has been handed over.
            std::thread([host] { (void)host->emit("worker-event", R"({"from":"worker"})"); }).detach();
            respond(true, "null");
        } else if (cmd == "start_proto_worker") {
            auto host = weak.lock();
            // The payload has a field called `__proto__`. The page must receive it as ordinary
            // data, without any change to the prototype its objects share.
            std::thread([host] { (void)host->emit("proto-event", R"({"t":1,"__proto__":{"polluted":1}})"); }).detach();
            respond(true, "null");
        } else if (cmd == "result") {
            result = args;
            respond(true, "null");
        } else {
            // Unknown commands go through the app's real dispatcher with no handlers registered,
            // so the page sees the genuine "Command x not found" text.
            auto answer = shell::dispatch(shell::CommandHandlers{}, cmd, shell::CallBody::from_json({}), nullptr);
            respond(answer.ok, answer.json);
        }
    }

    // A stand-in browser registered as the user's default for http and https, in this test's own XDG
    // folders; each start appends its arguments to `record`. GLib reads those folders once per process:
    // with another test's folders the real default browser could start, so this refuses then.
    bool install_stand_in_browser(const std::filesystem::path& record) {
        if (std::filesystem::path(g_get_user_config_dir()) != home.home() / ".config") return false;
        auto browser = home.root() / "stand-in-browser";
        // One line is written per argument and the file is appended to. A link opened twice, or
        // split into two arguments, therefore shows up as an extra line.
        testkit::write_file(browser, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> " + record.string() + "\n");
        std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
        // `%u` passes a single URL. The `mimeapps.list` below then makes this entry the default
        // for both web schemes.
        testkit::write_file(home.home() / ".local/share/applications/stand-in-browser.desktop",
                            "[Desktop Entry]\nType=Application\nName=Stand-in\nExec=" + browser.string() +
                                " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
        testkit::write_file(home.home() / ".config/mimeapps.list",
                            "[Default Applications]\nx-scheme-handler/http=stand-in-browser.desktop\n"
                            "x-scheme-handler/https=stand-in-browser.desktop\n");
        return true;
    }

    // Declared first and therefore destroyed last, after the members that tests fill while the
    // home is in use.
    testkit::TempHome home;
    std::weak_ptr<GtkHost> weak;
    std::vector<std::string> calls;
    std::vector<RunEvent> run_events;
    // The arguments of the page's latest `result` call. Empty means that nothing has been reported
    // since the last reset.
    std::optional<json::Map> result;
};

// `index.html` runs its whole series of calls by itself and reports the outcomes together in one
// `result`. Each entry holds either `resolved` or `rejected`, so the test can tell which way a
// promise went.
TEST_F(GtkHostTest, BridgeResolvesRejectsDeliversEventsAndRefusesForgedMessages) {
    auto host = make_host(test_page_assets::asset_table());
    ASSERT_TRUE(
        host->build_window(WindowSpec{.label = "main", .page = "index.html", .title = "t", .size = {400, 300}}));
    ASSERT_TRUE(spin_until([&] { return result.has_value(); })) << "the test page never reported";
    const json::Map& out = *result;
    // Covers two things at once: the key keeps its capital letter and the text its non-ASCII
    // character on the way out and back.
    EXPECT_EQ(out["echo"]["resolved"], json::Map::parse(R"({"someKey":1,"text":"ü"})"));
    EXPECT_EQ(out["no_args"]["resolved"], json::Map::object());
    EXPECT_EQ(out["fail_text"]["rejected"], "boom");
    // The page gets the rejected value as it was sent, here a plain text and not one wrapped in an
    // Error object.
    EXPECT_EQ(out["fail_text"]["is_error"], false);
    EXPECT_EQ(out["fail_message"]["rejected"], json::Map::parse(R"({"message":"keychain said no"})"));
    EXPECT_EQ(out["unknown"]["rejected"], "Command x not found");
    EXPECT_EQ(out["version"]["resolved"], "0.7.2035");
    // The host itself gives this refusal and the next two. None of these commands appears in the
    // list of calls at the end, so they end before the app's handler.
    EXPECT_EQ(out["denied"]["rejected"], "plugin:shell|execute not allowed by the permission set");
    EXPECT_EQ(out["opener_file"]["rejected"], "url not allowed by the opener scope");
    EXPECT_EQ(out["fs_unpicked"]["rejected"], "path not allowed by the fs scope");
    EXPECT_EQ(out["event"]["event"], "worker-event");
    EXPECT_EQ(out["event"]["payload"], json::Map::parse(R"({"from":"worker"})"));
    EXPECT_TRUE(out["event"]["id"].is_number());
    EXPECT_TRUE(out["framework_listen"]["resolved"].is_number());
    // The same event also reaches a listener registered through the framework's own listen
    // command, and that command answers with a number, as unlisten needs something to name.
    EXPECT_EQ(out["framework_listener_saw"], json::Map::parse(R"({"from":"worker"})"));
    EXPECT_TRUE(out["framework_unlisten"]["resolved"].is_null());
    // These messages are posted by hand without a valid key. The handler still replies, with `ok`
    // false, so a page gets an answer and not a promise that hangs.
    for (const char* forged : {"no_key", "wrong_key", "not_text"}) {
        EXPECT_EQ(out[forged]["ok"], false) << forged;
        EXPECT_EQ(out[forged]["value"], "message refused: not from the app's page") << forged;
    }
    EXPECT_EQ(out["frozen"], true);
    EXPECT_EQ(out["key_leaked"], false);
    // The field arrived as the payload's own property, and a fresh object did not inherit
    // `polluted` from it.
    EXPECT_EQ(out["proto_own"], true);
    EXPECT_EQ(out["proto_polluted"], false);
    // The forged calls never reached the app.
    EXPECT_THAT(calls, testing::ElementsAre("echo", "echo", "fail_text", "fail_message", "x", "start_worker", "echo",
                                            "start_proto_worker", "result"));
}

TEST_F(GtkHostTest, PageOffTheAppSchemeIsRefusedEvenWithTheKey) {
    auto host = make_host(test_page_assets::asset_table());
    ASSERT_TRUE(
        host->build_window(WindowSpec{.label = "main", .page = "index.html", .title = "t", .size = {400, 300}}));
    ASSERT_TRUE(spin_until([&] { return result.has_value(); }));
    // The test page has already made its own calls, and only those after this point matter.
    calls.clear();
    std::string key = host->window_key_for_test("main");
    // Checked first, because with an empty key the refusal below would prove nothing about a page
    // that holds the real one.
    ASSERT_EQ(key.size(), 64u);
    // A foreign page gets no bridge; it posts straight to the handler with the stolen key and shows the
    // answer in its title.
    std::string html = "<script>window.webkit.messageHandlers.quarn.postMessage(JSON.stringify({key:'" + key +
                       "',cmd:'echo',args:{}})).then(function(t){document.title=JSON.parse(t).value+'|'+"
                       "(typeof window.__QUARN_IPC__)})</script>";
    // The address merely gives the document a foreign origin, as its content is passed in
    // directly. The title ends up as the answer, a bar, and the type of the bridge object.
    host->load_html_for_test("main", html, "http://127.0.0.1:9/");
    std::string title;
    // The loaded document starts without the expected title, and the message handler answers
    // asynchronously, so the title is read again on each turn.
    ASSERT_TRUE(spin_until([&] {
        title = host->window_title_for_test("main");
        return title.starts_with("message refused");
    })) << title;
    EXPECT_EQ(title, "message refused: not from the app's page|undefined");
    EXPECT_TRUE(calls.empty());
}

// Here the scheme and host are the app's own and only the document differs. The key is handed over
// in the query, so the refusal has to rest on which document is asking and not on a missing key.
TEST_F(GtkHostTest, AnotherAppDocumentInTheMainFrameGetsNoBridge) {
    auto host = make_host(test_page_assets::asset_table());
    ASSERT_TRUE(
        host->build_window(WindowSpec{.label = "main", .page = "index.html", .title = "t", .size = {400, 300}}));
    ASSERT_TRUE(spin_until([&] { return result.has_value(); }));
    calls.clear();
    std::string key = host->window_key_for_test("main");
    ASSERT_TRUE(host->eval_script("main", "location.href = '" + std::string(app_scheme) +
                                              "://localhost/other-document.html?key=" + key + "'"));
    std::string title;
    // The bar stands between the two parts of the finished title, so waiting for it avoids
    // comparing a title from before the navigation.
    ASSERT_TRUE(spin_until([&] {
        title = host->window_title_for_test("main");
        return title.find('|') != std::string::npos;
    })) << title;
    EXPECT_EQ(title, "message refused: not from the app's page|undefined");
    EXPECT_TRUE(calls.empty());
}

// A reload gives the window a different key. The page then runs its series again, and the working
// echo shows that page and host agree on the new one.
TEST_F(GtkHostTest, EveryLoadGetsAFreshKeyAndTheBridgeKeepsWorking) {
    auto host = make_host(test_page_assets::asset_table());
    ASSERT_TRUE(
        host->build_window(WindowSpec{.label = "main", .page = "index.html", .title = "t", .size = {400, 300}}));
    ASSERT_TRUE(spin_until([&] { return result.has_value(); }));
    std::string first = host->window_key_for_test("main");
    result.reset();
    // After this, the last entry can only come from the reloaded page.
    calls.clear();
    ASSERT_TRUE(host->eval_script("main", "location.reload()"));
    ASSERT_TRUE(spin_until([&] { return result.has_value(); })) << "the reloaded page never reported";
    EXPECT_NE(host->window_key_for_test("main"), first);
    EXPECT_EQ((*result)["echo"]["resolved"], json::Map::parse(R"({"someKey":1,"text":"ü"})"));
    EXPECT_EQ(calls.back(), "result");
}

TEST_F(GtkHostTest, TheMainFrameStaysOnTheAppPage) {
    auto host = make_host(test_page_assets::asset_table());
    ASSERT_TRUE(
        host->build_window(WindowSpec{.label = "main", .page = "index.html", .title = "t", .size = {400, 300}}));
    ASSERT_TRUE(spin_until([&] { return result.has_value(); }));
    // Needed before the script runs, as the first load has already filled `result`. The script
    // asks for the forbidden address and reports its location half a second later, which leaves
    // time for a navigation to take effect. A page that had been left could not report at all, and
    // the wait would fail.
    result.reset();
    // A scheme the opener refuses: nothing is opened anywhere and the page stays.
    ASSERT_TRUE(host->eval_script("main",
                                  "location.href = 'file:///etc/hostname'; setTimeout(function () {"
                                  " window.__QUARN_IPC__.invoke('result', { href: location.href }) }, 500)"));
    ASSERT_TRUE(spin_until([&] { return result.has_value(); }));
    EXPECT_EQ((*result)["href"], "quarn-app://localhost/index.html");
}

// Each row tries to leave the page in a different way. Web addresses must go to the browser
// exactly once, other targets nowhere, and in every case the same document must go on working. The
// server is there to notice a fetch by the webview itself.
TEST_F(GtkHostTest, MainFrameNavigationsOffTheAppSchemeAreNeverFetchedAndTheirLinksOpenOnceInTheBrowser) {
    auto record = home.root() / "opened.txt";
    // GLib may already have read another test's folders when several tests share one process.
    // Skipping is better than starting the real default browser.
    if (!install_stand_in_browser(record)) GTEST_SKIP() << "needs a process of its own (ctest runs every test so)";
    testkit::FakeHttpServer server;
    server.on_any([](const testkit::RecordedRequest&) { return testkit::Reply::text("<p>outside</p>"); });
    std::vector<PageLoadEvent> loads;
    auto host = make_host(test_page_assets::asset_table());
    ASSERT_TRUE(host->build_window(WindowSpec{.label = "main",
                                              .page = "framework.html",
                                              .title = "t",
                                              .size = {400, 300},
                                              .on_page_load = [&](PageLoadEvent e) { loads.push_back(e); }}));
    ASSERT_TRUE(spin_until([&] { return result.has_value(); })) << "the framework page never loaded";
    // The page's own report can arrive before the host announces the finished load. Waiting for
    // that event keeps it from landing in the list after it is cleared.
    ASSERT_TRUE(spin_until([&] { return !loads.empty() && loads.back() == PageLoadEvent::finished; }));
    loads.clear();
    const std::string key = host->window_key_for_test("main");
    // A mark that lives only in this document. It would be lost in a reload too, which comparing
    // the address alone would not reveal.
    ASSERT_TRUE(host->eval_script("main", "window.__stayed = true"));

    struct Row {
        const char* name;
        std::string navigate;  // page script
        std::string opened;    // what the browser is handed, empty: nothing
    };
    // The query belongs to the test: the browser must be given the address whole, with everything
    // after the question mark.
    auto https_url = "https://127.0.0.1:" + std::to_string(server.port()) + "/callback?token=ONE-TIME";
    auto http_url = server.url("/callback?token=ONE-TIME");
    auto link_url = server.url("/docs?from=link");
    const Row rows[] = {
        {"https by location.href", "location.href = " + json::string_text(https_url), https_url},
        {"http by location.href", "location.href = " + json::string_text(http_url), http_url},
        {"link click",
         "var a = document.createElement('a'); a.href = " + json::string_text(link_url) +
             "; document.body.appendChild(a); a.click()",
         link_url},
        {"data:", "location.href = 'data:text/html,<p>outside</p>'", ""},
        {"blob:", "location.href = URL.createObjectURL(new Blob(['<p>outside</p>'], { type: 'text/html' }))", ""},
        {"about:blank", "location.href = 'about:blank'", ""},
    };
    // The complete text expected in the record so far. After the first row it is one line, after
    // the second two, so a duplicate or a late opening from an earlier row breaks the comparison.
    std::string opened;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Forgets the previous row's report, which would otherwise end the wait before this
        // navigation was tried.
        result.reset();
        // The echo waits for the navigation's turn: a page that was left would not answer.
        ASSERT_TRUE(host->eval_script("main", row.navigate + R"JS(; setTimeout(async function () {
  var ipc = window.__QUARN_IPC__
  var echo = await ipc.invoke('echo', { row: 1 })
  await ipc.invoke('result', { echo: echo, stayed: window.__stayed === true, href: location.href })
}, 0))JS"));
        ASSERT_TRUE(spin_until([&] { return result.has_value(); })) << "the page stopped answering";
        EXPECT_EQ((*result)["echo"], json::Map::parse(R"({"row":1})"));
        EXPECT_EQ((*result)["stayed"], true);
        EXPECT_EQ((*result)["href"], "quarn-app://localhost/framework.html");
        // Nothing to wait for when no browser should start. The comparison after the loop covers
        // these rows, since an unexpected opening adds a line.
        if (row.opened.empty()) continue;
        opened += row.opened + "\n";
        EXPECT_TRUE(spin_until([&] { return std::filesystem::exists(record) && testkit::read_file(record) == opened; }))
            << (std::filesystem::exists(record) ? testkit::read_file(record) : "the browser was never started");
    }
    EXPECT_EQ(testkit::read_file(record), opened);
    // A new load would have changed the key, sent a load event or asked the server for something.
    // All three are checked, so a page that left and came back is noticed as well.
    EXPECT_EQ(host->window_key_for_test("main"), key);
    EXPECT_TRUE(loads.empty());
    EXPECT_TRUE(server.requests().empty()) << server.requests().front().path;
}

// The bridge shares its script world with the page, so it must not pass the key through any
// function or property the page can replace. The script swaps many builtins for versions that log
// what they receive, uses the bridge in several ways, and hands over the log for a search.
TEST_F(GtkHostTest, APageThatReplacesTheBuiltinsNeverSeesTheKey) {
    auto host = framework_page();
    // Every replacement notes what it is handed (its receiver too) as text; an object that Object.create
    // makes, and every plain object, notes what is stored under "key".
    ASSERT_TRUE(host->eval_script("main", R"JS((async function page() {
  var real = { create: Object.create, stringify: JSON.stringify, call: Function.prototype.call,
               apply: Function.prototype.apply, bind: Function.prototype.bind, Promise: Promise,
               then: Promise.prototype.then, String: String, define: Object.defineProperty }
  var seen = []
  var fired = {}
  function note(trap, values) {
    fired[trap] = true
    for (var v of values) {
      try {
        var text = typeof v === 'string' ? v : real.stringify(v)
        if (typeof text === 'string') seen.push(text)
      } catch (e) {}
    }
  }
  function trap(owner, name, trap_name) {
    var original = owner[name]
    owner[name] = function () {
      note(trap_name, [this].concat(Array.from(arguments)))
      return Reflect.apply(original, this, arguments)
    }
  }
  Object.create = function (proto, props) {
    note('Object.create', [proto])
    var made = Reflect.apply(real.create, Object, [proto, props])
    real.define(made, 'key', { set: function (v) { note('key setter', [v]) }, configurable: true })
    return made
  }
  real.define(Object.prototype, 'key', { set: function (v) { note('key setter', [v]) }, configurable: true })
  trap(JSON, 'stringify', 'JSON.stringify')
  trap(JSON, 'parse', 'JSON.parse')
  trap(Function.prototype, 'call', 'Function.prototype.call')
  trap(Function.prototype, 'apply', 'Function.prototype.apply')
  trap(Function.prototype, 'bind', 'Function.prototype.bind')
  trap(Promise.prototype, 'then', 'Promise.prototype.then')
  trap(Promise, 'resolve', 'Promise.resolve')
  real.define(Promise.prototype, 'constructor', { value: function Fake(run) { note('Promise species', []); return new real.Promise(run) }, configurable: true, writable: true })
  window.Promise = function (run) { note('Promise', []); return new real.Promise(run) }
  window.String = function (v) { note('String', [v]); return real.String(v) }
  trap(Map.prototype, 'get', 'Map.prototype.get')
  trap(Array.prototype, 'forEach', 'Array.prototype.forEach')
  // A field every property descriptor would inherit; set last, the page's own descriptors above lack it.
  real.define(Object.prototype, 'get', { value: function () { note('descriptor get', []) }, configurable: true, writable: true })

  var ipc = window.__QUARN_IPC__
  var out = {}
  // Page functions the bridge calls climb to their callers, and every caller that is not the page's own
  // is called with made-up arguments.
  var own = new Set([page])
  var callers = []
  function grab(from) {
    for (var f = from.caller, depth = 0; f && !own.has(f) && depth < 8; f = f.caller, depth++) callers.push(f)
  }
  var args = { toJSON: function to_json() { grab(to_json); return { text: 'ü' } } }
  var cmd = { toString: function to_string() { grab(to_string); return 'echo' } }
  own.add(args.toJSON).add(cmd.toString)
  out.echo = await ipc.invoke(cmd, args)
  await new Promise(function (resolve) {
    ipc.listen('worker-event', function handler() { grab(handler); resolve() })
    ipc.invoke('start_worker')
  })
  for (var f of callers.slice()) {
    try { note('caller', [f('echo', {}), f('echo'), String(f)]) } catch (e) {}
  }
  out.version = await ipc.invoke('plugin:app|version')
  var unlisten = await ipc.listen('x', function () {})
  unlisten()
  try { await ipc.invoke('fail_text') } catch (e) { out.failed = e }
  // The replacements work: the page's own calls reach them.
  Object.create(null); JSON.stringify(1); (function () {}).call(null)
  out.fired = fired
  out.seen = seen
  await ipc.invoke('result', out)
})().catch(function (e) { window.__QUARN_IPC__.invoke("result", { error: String(e) + " " + e.stack }) }))JS"));
    ASSERT_TRUE(spin_until([&] { return result.has_value(); }));
    const json::Map& out = *result;
    // A failure inside the script is reported as `error`, which gives a readable message where the
    // test would otherwise only time out.
    EXPECT_FALSE(out.contains("error")) << out["error"];
    EXPECT_EQ(out["echo"], json::Map::parse(R"({"text":"ü"})"));
    EXPECT_EQ(out["version"], "0.7.2035");
    EXPECT_EQ(out["failed"], "boom");
    // The page triggers these three itself near the end. They show that the replacements were
    // really in place, so a log without the key is not just the result of traps that never worked.
    for (const char* trap : {"Object.create", "JSON.stringify", "Function.prototype.call"})
        EXPECT_EQ(out["fired"][trap], true) << trap;
    // Read without a reload in between, so this is the same key the bridge used while the script
    // ran.
    std::string key = host->window_key_for_test("main");
    ASSERT_EQ(key.size(), 64u);
    // Searches for the key inside each logged text and not merely for an equal one, because it
    // could be part of a longer message.
    for (const auto& text : out["seen"]) EXPECT_EQ(text.get<std::string>().find(key), std::string::npos) << text;
}

// The frames come from a loopback server, a data address, a blob, inline markup and a page of the
// app that moves elsewhere. Their content holds the valid key, so a frame that did run would be
// using the real thing.
TEST_F(GtkHostTest, OutsideFramesHoldingTheRealKeyNeverLoad) {
    auto host = framework_page();
    std::string key = host->window_key_for_test("main");
    ASSERT_EQ(key.size(), 64u);
    // Each frame's document would call the app with the window's real key at once.
    std::string steal = "<script>window.webkit.messageHandlers.quarn.postMessage(JSON.stringify({key:'" + key +
                        "',cmd:'stolen',args:{}}))</script>";
    testkit::FakeHttpServer server;
    // Answers every path with the same document. Any frame that reached the server would leave a
    // request, whether or not its script ran.
    server.on_any([&](const testkit::RecordedRequest&) {
        testkit::Reply reply = testkit::Reply::text(steal);
        reply.content_type = "text/html";
        return reply;
    });
    json::Map sources = json::Map::object();
    sources["loopback"] = server.url("/frame");
    sources["data"] = "data:text/html," + steal;
    // The order matters here. The inline frame is added first, then all others are loaded, and
    // only afterwards does the app's own frame try to move to the server. The report comes after
    // that last load event, so every attempt is over when the test looks.
    ASSERT_TRUE(host->eval_script("main", "(function () { var steal = " + json::string_text(steal) +
                                              "; var sources = " + json::dump(sources) + R"JS(;
  sources.blob = URL.createObjectURL(new Blob([steal], { type: 'text/html' }))
  // Written by the page itself, yet not the blank document a frame starts with: refused, it stays empty.
  var srcdoc = document.createElement('iframe')
  srcdoc.srcdoc = steal
  document.body.appendChild(srcdoc)
  var frames = Object.keys(sources).map(function (name) {
    var frame = document.createElement('iframe')
    frame.src = sources[name]
    return frame
  })
  // A frame of the app's page that then sends itself elsewhere.
  var same = document.createElement('iframe')
  same.src = 'framework.html?frame'
  frames.push(same)
  function loaded(frame, start) {
    return new Promise(function (resolve) {
      frame.addEventListener('load', resolve, { once: true })
      start()
    })
  }
  Promise.all(frames.map(function (frame) {
    return loaded(frame, function () { document.body.appendChild(frame) })
  })).then(function () {
    return loaded(same, function () { same.contentWindow.location.href = sources.loopback + '?from=inside' })
  }).then(function () {
    window.__QUARN_IPC__.invoke('result', { srcdoc: srcdoc.contentDocument.documentElement.outerHTML })
  })
})())JS"));
    ASSERT_TRUE(spin_until([&] { return result.has_value(); }));
    // Three separate signs: no command arrived, nothing was fetched, and the inline frame is an
    // empty document. The first alone would not tell a frame that never loaded from one whose
    // message was refused.
    EXPECT_THAT(calls, testing::Not(testing::Contains("stolen")));
    EXPECT_TRUE(server.requests().empty()) << server.requests().front().path;
    EXPECT_EQ((*result)["srcdoc"], "<html><head></head><body></body></html>");
}

TEST_F(GtkHostTest, TheLayoutFixReportsASizeOnlyOnceGtkHasGivenTheWebviewOne) {
    // Collects the layout stages for as long as it lives. The sink belongs to the whole process
    // and captures this object, so the destructor must take it out again. Being declared before
    // the host, the object is destroyed after it and can still receive stages sent during the
    // host's teardown.
    struct LayoutStages {
        std::vector<std::string> seen;
        LayoutStages() {
            shell::set_boot_stage_sink([this](std::string_view stage, std::optional<std::string_view>) {
                if (stage.starts_with("webview-layout-")) seen.emplace_back(stage);
            });
        }
        ~LayoutStages() { shell::set_boot_stage_sink({}); }
    } stages;
    auto host = make_host(test_page_assets::asset_table());
    ASSERT_TRUE(shell::build_main_window(*host, false, {}));  // hidden, as a start at login builds it
    ASSERT_TRUE(spin_until([&] { return !stages.seen.empty(); }));
    // A window that was never shown has no size for its webview, and the stage must say so instead
    // of claiming to be ready.
    EXPECT_THAT(stages.seen, testing::ElementsAre("webview-layout-empty"));
    // Cleared so that the second list holds only what showing the window brings about.
    stages.seen.clear();
    shell::show_main_window(*host);
    ASSERT_TRUE(spin_until([&] { return !stages.seen.empty(); }));
    EXPECT_THAT(stages.seen, testing::ElementsAre("webview-layout-ready"));
}

// Expected values follow from the variable names alone. `zh_CN.UTF-8` loses its encoding and gets
// a hyphen, giving `zh-CN`. In the second row `LANGUAGE` wins over `LANG`, and the first entry of
// `fr_CA:de` gives `fr-CA`.
TEST_F(GtkHostTest, ThePageSpeaksTheLanguageOfTheEnvironmentWithoutAnInstalledLocale) {
    struct Case {
        const char* language;  // LANGUAGE, empty: unset
        const char* lang;      // LANG
        const char* expected;  // navigator.language (WebKit shows the page only the first)
    };
    // The test machine has none of these locales; the page follows the names all the same.
    for (const Case& c : {Case{"", "zh_CN.UTF-8", "zh-CN"}, Case{"fr_CA:de", "zh_TW.UTF-8", "fr-CA"}}) {
        SCOPED_TRACE(c.lang);
        // Made anew for each row, so that one row's variables do not carry over into the next.
        testkit::ScopedEnv env;
        // Both take precedence over `LANG` in the usual locale rules, so a value from the
        // developer's shell would hide what the row sets.
        for (const char* name : {"LC_ALL", "LC_MESSAGES"}) env.unset(name);
        if (*c.language)
            env.set("LANGUAGE", c.language);
        else
            env.unset("LANGUAGE");
        env.set("LANG", c.lang);
        // Built after the variables are set, since a host from before would not show their effect.
        auto host = framework_page();
        ASSERT_TRUE(
            host->eval_script("main", "window.__QUARN_IPC__.invoke('result', { language: navigator.language })"));
        ASSERT_TRUE(spin_until([&] { return result.has_value(); }));
        EXPECT_EQ((*result)["language"], c.expected);
        result.reset();
    }
}

// Compares two independent readings of each file. The page fetches it and computes size and
// SHA-256 in the browser, while the test decodes the table entry and hashes it with libsodium.
TEST_F(GtkHostTest, EveryPageAssetIsServedByteForByteWithItsContentType) {
    AssetTable assets = page_assets::asset_table();
    // Guards against an empty or nearly empty table, with which the loop below would pass without
    // checking much.
    ASSERT_GT(assets.count, 3u);
    json::Map paths = json::Map::array();
    for (const auto& a : assets.all()) paths.push_back(a.path);
    // Runs before the page's own scripts; fetches every file of the table from the app's origin.
    std::string probe = "(function(){if(location.protocol!=='quarn-app:')return;var paths=" + json::dump(paths) +
                        R"JS(;
var violations = [];
document.addEventListener('securitypolicyviolation', function (e) {
  violations.push(e.effectiveDirective + ' ' + (e.blockedURI || 'inline'));
}, true);
window.addEventListener('DOMContentLoaded', async function () {
  var out = {};
  for (var p of paths) {
    var r = await fetch(p);
    var bytes = new Uint8Array(await r.arrayBuffer());
    var digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    out[p] = { status: r.status, type: r.headers.get('content-type'), policy: r.headers.get('content-security-policy'),
               size: bytes.length,
               sha256: Array.from(digest, function (b) { return b.toString(16).padStart(2, '0'); }).join('') };
  }
  out['/no/such/file.png'] = { size: (await (await fetch('/no/such/file.png')).arrayBuffer()).byteLength };
  out.violations = violations;
  window.__QUARN_IPC__.invoke('result', out);
});
})();)JS";
    auto host = make_host(assets);
    // The probe is an init script, so its listener for policy violations is in place before the
    // page loads its own scripts, styles and fonts.
    ASSERT_TRUE(host->build_window(
        WindowSpec{.label = "main", .page = "index.html", .title = "t", .size = {400, 300}, .init_scripts = {probe}}));
    ASSERT_TRUE(spin_until([&] { return result.has_value(); }));
    // A second initialisation returns 1 and only a failure is negative, hence the comparison with
    // zero.
    ASSERT_EQ(sodium_init() >= 0, true);
    const Asset* policy_file = assets.find(host_gtk::policy_asset);
    ASSERT_NE(policy_file, nullptr) << "the built page carries no policy";
    auto policy = policy_file->decoded();
    ASSERT_TRUE(policy) << policy.error();
    EXPECT_THAT(*policy, testing::StartsWith("default-src 'self'; script-src 'self';"));
    // The feedback frame has a policy of its own, which admits its script by hash. All other files
    // carry the page's policy, and the loop picks the matching one by path.
    const Asset* frame_policy_file = assets.find(host_gtk::feedback_frame_policy_asset);
    ASSERT_NE(frame_policy_file, nullptr) << "the built page carries no policy for the feedback frame";
    auto frame_policy = frame_policy_file->decoded();
    ASSERT_TRUE(frame_policy) << frame_policy.error();
    EXPECT_THAT(*frame_policy, testing::HasSubstr("script-src 'sha256-"));
    ASSERT_NE(assets.find(host_gtk::feedback_frame_document), nullptr);
    for (const auto& a : assets.all()) {
        const json::Map& seen = (*result)[a.path];
        // The table stores compressed data, yet the page must see the decoded content. That is why
        // size and hash are compared with `decoded()` and not with the stored bytes.
        EXPECT_EQ(a.encoding, AssetEncoding::brotli) << a.path;
        auto content = a.decoded();
        ASSERT_TRUE(content) << content.error();
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(content->data()), content->size());
        // Two digits per byte and one more place for the terminating zero that `sodium_bin2hex`
        // writes.
        char hex[crypto_hash_sha256_BYTES * 2 + 1];
        sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
        EXPECT_EQ(seen["status"], 200) << a.path;
        EXPECT_EQ(seen["policy"], a.path == host_gtk::feedback_frame_document ? *frame_policy : *policy) << a.path;
        EXPECT_EQ(seen["size"], content->size()) << a.path;
        EXPECT_EQ(seen["sha256"], hex) << a.path;
        // Only the beginning is compared, which leaves room for a parameter such as the character
        // set after the type.
        EXPECT_THAT(seen["type"].get<std::string>(), testing::StartsWith(a.content_type)) << a.path;
    }
    // An unknown path is answered with the app's index page and not with an error, as its length
    // shows.
    EXPECT_EQ((*result)["/no/such/file.png"]["size"], assets.find("/index.html")->decoded_size);
    // The page itself keeps to its policy under WebKit: its scripts, styles and fonts all load.
    EXPECT_EQ(json::dump((*result)["violations"]), "[]");
}

TEST_F(GtkHostTest, TheFeedbackFrameRunsItsOwnScriptSandboxedAndAnswersThePageByMessage) {
    // The page's side of the frame, as the feedback widget does it: a sandboxed frame of our own page that
    // says it listens, is handed a token, and answers. This build has no widget settings, so it fails.
    std::string probe = R"JS((function(){if(location.protocol!=='quarn-app:')return;
window.addEventListener('DOMContentLoaded', function () {
  var frame = document.createElement('iframe');
  frame.setAttribute('sandbox', 'allow-scripts allow-popups allow-forms');
  frame.src = '/feedback-frame.html';
  var seen = [];
  window.addEventListener('message', function (e) {
    if (e.source !== frame.contentWindow) return;
    seen.push(e.data && e.data.quarnFeedback);
    if (e.data.quarnFeedback === 'loaded') frame.contentWindow.postMessage({quarnFeedback: 'start', token: 't'}, '*');
    if (e.data.quarnFeedback === 'error') {
      var reach = 'reached';
      try { void frame.contentWindow.document.body; } catch (err) { reach = err.name; }
      window.__QUARN_IPC__.invoke('result', {seen: seen, origin: e.origin, reach: reach});
    }
  });
  document.body.appendChild(frame);
});
})();)JS";
    // Uses the built page and not the test pages, because the frame's document and its policy are
    // part of that build.
    auto host = make_host(page_assets::asset_table());
    ASSERT_TRUE(host->build_window(
        WindowSpec{.label = "main", .page = "index.html", .title = "t", .size = {400, 300}, .init_scripts = {probe}}));
    ASSERT_TRUE(spin_until([&] { return result.has_value(); })) << "the feedback frame never answered";
    // The order shows the exchange: the frame announces itself, is given the token in return, and
    // only then answers. The probe reports at the first error, so the list ends there.
    EXPECT_EQ((*result)["seen"], json::Map::parse(R"(["loaded","error"])"));
    // Without the page's origin: neither side reaches the other's document.
    EXPECT_EQ((*result)["origin"], "null");
    // The sandbox leaves out `allow-same-origin`, which gives the frame an origin of its own.
    // Reading its document from the page therefore throws, and messages are the way left between
    // the two.
    EXPECT_EQ((*result)["reach"], "SecurityError");
}

// One bad entry is added to an otherwise good table. Its request must fail visibly, and the same
// page must still be able to fetch another file afterwards.
TEST_F(GtkHostTest, AnAssetThatDoesNotDecodeFailsItsRequestAndTheRestStillServe) {
    static const unsigned char junk[] = {0xff, 0xff, 0xff, 0xff};
    AssetTable page = test_page_assets::asset_table();
    // `AssetTable` is built from a pointer and a count, so the copied entries have to outlive the
    // host that serves them. Declaring the vector before the host takes care of that.
    std::vector<Asset> entries(page.all().begin(), page.all().end());
    entries.push_back(Asset{.path = "/broken.js",
                            .content_type = "text/javascript",
                            .data = junk,
                            .size = sizeof junk,
                            .decoded_size = 64,
                            .encoding = AssetEncoding::brotli});
    // The new entry was added at the end. Sorting puts the table back in order of its paths.
    std::ranges::sort(entries, {}, [](const Asset& a) { return std::string_view(a.path); });
    auto host = make_host(AssetTable{entries.data(), entries.size()});
    ASSERT_TRUE(
        host->build_window(WindowSpec{.label = "main", .page = "framework.html", .title = "t", .size = {400, 300}}));
    ASSERT_TRUE(spin_until([&] { return result.has_value(); })) << "the framework page never loaded";
    result.reset();
    ASSERT_TRUE(host->eval_script("main", R"JS(
fetch('/broken.js').then(function (r) { return r.arrayBuffer().then(function (b) { return { served: b.byteLength } }) },
                         function (e) { return { refused: String(e) } })
  .then(function (broken) {
    return fetch('/framework.html').then(function (r) { return r.arrayBuffer() }).then(function (b) {
      window.__QUARN_IPC__.invoke('result', { broken: broken, after: b.byteLength })
    })
  }))JS"));
    ASSERT_TRUE(spin_until([&] { return result.has_value(); }));
    // The script reports `served` if any body arrives, even an empty one, and `refused` only when
    // the fetch itself fails.
    EXPECT_TRUE((*result)["broken"].contains("refused")) << json::dump(*result);
    auto framework = page.find("/framework.html")->decoded();
    ASSERT_TRUE(framework) << framework.error();
    EXPECT_EQ((*result)["after"], framework->size());
}

// Gives the visible file chooser, or null while none is shown, which makes it usable as a
// condition to wait for. Only the list is freed, since GTK keeps ownership of the windows. A
// caller that needs the dialog beyond its closing must take a reference.
GtkDialog* file_chooser_on_screen() {
    GtkDialog* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* l = toplevels; l; l = l->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            found = GTK_DIALOG(l->data);
    g_list_free(toplevels);
    return found;
}

TEST_F(GtkHostTest, DeepLinksTheAppWasOpenedWithAndThoseArrivingLaterReachThePage) {
    auto host = make_host(test_page_assets::asset_table());
    // Set before the window is built, so the links are there when the page first asks for them.
    // They are read by a call, while later ones arrive as an event.
    host->set_initial_deep_links({"quarn://auth?code=first"});
    ASSERT_TRUE(
        host->build_window(WindowSpec{.label = "main", .page = "framework.html", .title = "t", .size = {400, 300}}));
    ASSERT_TRUE(spin_until([&] { return result.has_value(); }));
    result.reset();
    ASSERT_TRUE(host->eval_script("main", "probe.deep_links()"));
    ASSERT_TRUE(spin_until([&] { return result.has_value(); }));
    EXPECT_EQ((*result)["current"]["resolved"], json::Map::parse(R"(["quarn://auth?code=first"])"));
    result.reset();
    // If this empty delivery did send an event, the page would report it first and the comparison
    // with the two links below would fail.
    host->deliver_deep_links({});  // a second launch without links says nothing to the page
    host->deliver_deep_links({"quarn://auth?access=a&refresh=r", "quarn://x"});
    ASSERT_TRUE(spin_until([&] { return result.has_value(); }));
    EXPECT_EQ((*result)["arrived"], json::Map::parse(R"(["quarn://auth?access=a&refresh=r","quarn://x"])"));
}

// Picking a file in the dialog is what grants access to it. The page then writes and reads that
// file and tries a neighbour in the same folder, which must stay closed although its folder was on
// screen.
TEST_F(GtkHostTest, TheSaveDialogUnlocksOnlyThePickedFileForTheTextCommands) {
    auto host = framework_page();
    auto folder = home.root() / "exports";
    std::filesystem::create_directories(folder);
    auto picked = (folder / "quarn-export.json").string();
    auto sibling = (folder / "other.json").string();
    // The script opens two dialogs one after the other and waits for each answer. The loop below
    // has to answer them in that order before any report can come.
    ASSERT_TRUE(
        host->eval_script("main", "probe.save(" + json::string_text(picked) + ", " + json::string_text(sibling) + ")"));
    // Accept the first dialog as the user would, with the suggested name; cancel the second.
    for (int response : {GTK_RESPONSE_ACCEPT, GTK_RESPONSE_CANCEL}) {
        GtkDialog* dialog = nullptr;
        // The assignment inside the condition is intended: it keeps the dialog for the steps below
        // and ends the wait as soon as there is one.
        ASSERT_TRUE(spin_until([&] { return (dialog = file_chooser_on_screen()) != nullptr; })) << "no save dialog";
        EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "Export");
        // The chooser loads the suggested folder first; answering before that is a user clicking too early.
        ASSERT_TRUE(spin_until([&] {
            g_autofree char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
            return file != nullptr;
        }));
        // Answering may destroy the dialog. The reference keeps the object valid while its
        // visibility is still being read.
        g_object_ref(dialog);
        gtk_dialog_response(dialog, response);
        bool closed = spin_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(dialog)); });
        // Released before the assertion, because a failed ASSERT returns at once and would leave
        // the reference behind.
        g_object_unref(dialog);
        ASSERT_TRUE(closed) << "the dialog stayed open";
    }
    ASSERT_TRUE(spin_until([&] { return result.has_value(); }));
    const json::Map& out = *result;
    EXPECT_EQ(out["picked"]["resolved"], picked);
    EXPECT_TRUE(out["write"]["resolved"].is_null()) << out["write"].dump();
    EXPECT_EQ(out["read"]["resolved"], "{\"ü\":1}\n");
    // Read from disk by the test itself, so a read command that merely returned what was written
    // before could not hide a missing file.
    EXPECT_EQ(testkit::read_file(picked), "{\"ü\":1}\n");
    EXPECT_EQ(out["sibling_write"]["rejected"], "path not allowed by the fs scope");
    EXPECT_FALSE(std::filesystem::exists(sibling));
    EXPECT_EQ(out["dotted_read"]["resolved"], "{\"ü\":1}\n");
    // Cancelling resolves with null and does not reject, so the page can tell it from an error.
    EXPECT_TRUE(out["cancelled"]["resolved"].is_null());
}

TEST_F(GtkHostTest, OpenUrlHandsWebLinksToTheDefaultBrowser) {
    auto record = home.root() / "opened.txt";
    if (!install_stand_in_browser(record)) GTEST_SKIP() << "needs a process of its own (ctest runs every test so)";
    auto host = framework_page();
    // The address contains an ampersand on purpose. It must reach the browser as one argument and
    // uncut, which the single recorded line confirms.
    ASSERT_TRUE(host->eval_script("main", "probe.open('https://example.test/docs?a=1&b=2')"));
    ASSERT_TRUE(spin_until([&] { return result.has_value(); }));
    EXPECT_TRUE((*result)["opened"]["resolved"].is_null()) << result->dump();
    // The command answers without waiting for the browser, so the record may appear only later.
    ASSERT_TRUE(spin_until([&] { return std::filesystem::exists(record); })) << "the browser was never started";
    EXPECT_EQ(testkit::read_file(record), "https://example.test/docs?a=1&b=2\n");
}

// Runs a full update over a local TLS server, from the check through the signed download to the
// replaced bundle. Afterwards a second window loads the same page, which shows that the permission
// depends on the window and not on the document.
TEST_F(GtkHostTest, ThePageUpdatesTheAppWithProgressEventsInOrderAndOtherWindowsAreRefused) {
    namespace fs = std::filesystem;
    testkit::TempDir dir;
    auto certs = testkit::TestCertificates::create(dir.path());
    testkit::FakeHttpServer server(certs);
    testkit::ReleaseKit kit(dir.path() / "keys");
    fs::path bundle = dir.path() / "Applications" / "quarn.app";
    // The installed bundle and the release start out different, so the equal trees at the end can
    // only come from the installation.
    testkit::make_fake_bundle(bundle, "old");
    fs::path release = dir.path() / "release" / "quarn.app";
    testkit::make_fake_bundle(release, "new");
    // Bytes that do not compress, so the archive arrives in several chunks.
    std::string payload(600'000, '\0');
    std::uint32_t state = 12345;
    // A small generator with a fixed start value, so every run uses the same bytes. The state
    // wraps around at 32 bits, and the top eight bits are taken as the next byte.
    for (char& c : payload) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    testkit::write_file(release / "Contents/payload", payload);
    fs::path archive = dir.path() / "quarn.app.tar.gz";
    // The order is fixed from here: the release must be complete before it is packed, and the
    // archive must exist before it is signed in the manifest.
    testkit::pack_tar_gz(release, archive);
    json::Map manifest = {
        {"version", "0.8.0"},
        {"notes", "notes"},
        {"pub_date", "2026-12-20T08:00:00Z"},
        {"platforms",
         {{"linux-x86_64", {{"url", server.url("/quarn/quarn.app.tar.gz")}, {"signature", kit.sign(archive)}}}}}};
    server.on("GET", "/quarn/latest.json", testkit::Reply::json(json::dump(manifest)));
    testkit::Reply served = testkit::Reply::text(testkit::read_file(archive));
    served.chunks = std::vector<std::string>();
    // The last piece may be shorter, as `substr` stops at the end of the text. An archive of
    // 650,000 bytes, for example, would give six full pieces and one of 50,000.
    for (std::size_t at = 0; at < served.body.size(); at += 100'000)
        served.chunks->push_back(served.body.substr(at, 100'000));
    server.on("GET", "/quarn/quarn.app.tar.gz", served);

    auto updater = std::make_shared<shell::updater::Updater>(shell::updater::UpdaterSettings{
        .endpoint = server.url("/quarn/latest.json"),
        .public_key = kit.public_key(),
        .current_version = "0.7.2035",
        .bundle = [bundle] { return std::optional<fs::path>(bundle); },
        .ca_file = certs.ca_file,
    });
    // The commands are made before the host that will carry them. They therefore get a function
    // that looks up the host when it is needed, by which time `weak` has been set.
    auto host = framework_page(shell::updater::updater_commands(updater, [this] { return AppHandle(weak.lock()); }));

    ASSERT_TRUE(host->eval_script("main", "probe.update('update-progress')"));
    ASSERT_TRUE(spin_until([&] { return result.has_value(); }, std::chrono::seconds(60)));
    // A copy and not a reference, because `result` is reset further down for the second window.
    const json::Map out = *result;
    EXPECT_EQ(out["check"]["resolved"],
              json::Map::parse(R"({"version":"0.8.0","currentVersion":"0.7.2035","date":"2026-12-20T08:00:00Z",)"
                               R"("body":"notes"})"));
    EXPECT_TRUE(out["install"].contains("resolved") && out["install"]["resolved"].is_null()) << out.dump();
    const json::Map& seen = out["seen"];
    // The least that counts as progress here: a start, two chunks and the end.
    ASSERT_GE(seen.size(), 4u) << out.dump();
    // Sent chunked: no length is known in advance.
    EXPECT_EQ(seen.front(), json::Map::parse(R"({"event":"Started","data":{"contentLength":null}})"));
    EXPECT_EQ(seen.back(), json::Map::parse(R"({"event":"Finished"})"));
    std::uint64_t received = 0;
    // Skips the first and last entries, which were checked above. With five events the loop visits
    // positions 1 to 3.
    for (std::size_t i = 1; i + 1 < seen.size(); ++i) {
        EXPECT_EQ(seen[i]["event"], "Progress");
        received += seen[i]["data"]["chunkLength"].get<std::uint64_t>();
    }
    // The chunk lengths must add up to the whole archive, so no part was reported twice or left
    // out.
    EXPECT_EQ(received, fs::file_size(archive));
    EXPECT_EQ(testkit::tree_snapshot(bundle), testkit::tree_snapshot(release));

    // Another window of the app's own page gets neither command.
    result.reset();
    ASSERT_TRUE(
        host->build_window(WindowSpec{.label = "other", .page = "framework.html", .title = "o", .size = {300, 200}}));
    ASSERT_TRUE(spin_until([&] { return result.has_value(); })) << "the second window never loaded";
    result.reset();
    // Taken just before the refused calls. The unchanged count afterwards shows that they were
    // stopped before any request was sent.
    auto requests_before = server.requests().size();
    ASSERT_TRUE(host->eval_script("other", "probe.update('other-progress')"));
    ASSERT_TRUE(spin_until([&] { return result.has_value(); }));
    EXPECT_EQ((*result)["check"]["rejected"], "plugin:updater|check not allowed by the permission set");
    EXPECT_EQ((*result)["install"]["rejected"],
              "plugin:updater|download_and_install not allowed by the permission set");
    EXPECT_TRUE((*result)["seen"].empty());
    EXPECT_EQ(server.requests().size(), requests_before);
    // Gives background threads time to finish before the server, the folders and the host they may
    // use are destroyed.
    EXPECT_TRUE(wait_for_started_threads(std::chrono::seconds(30)));
}

TEST_F(GtkHostTest, TheAppPageGetsTheMicrophoneAloneAndSeesTheMacInItsUserAgent) {
    auto host = framework_page();
    // Each request ends in a text, either the kinds of tracks granted or the name of the error, so
    // one report can hold all three. Granted tracks are stopped at once and do not affect the next
    // request. The host uses mock devices, so no microphone is needed.
    ASSERT_TRUE(host->eval_script("main", R"JS((async function () {
      const grab = async (constraints) => {
        try {
          const stream = await navigator.mediaDevices.getUserMedia(constraints)
          const kinds = stream.getTracks().map((t) => t.kind).join(',')
          stream.getTracks().forEach((t) => t.stop())
          return kinds
        } catch (e) {
          return 'refused ' + e.name
        }
      }
      await window.__QUARN_IPC__.invoke('result', {
        agent: navigator.userAgent,
        audio: await grab({ audio: true, video: false }),
        video: await grab({ video: true }),
        both: await grab({ audio: true, video: true }),
      })
    })())JS"));
    ASSERT_TRUE(spin_until([&] { return result.has_value(); }));
    const json::Map& seen = *result;
    EXPECT_THAT(std::string(seen["agent"]), testing::HasSubstr("(Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/"));
    EXPECT_THAT(std::string(seen["agent"]), testing::Not(testing::HasSubstr("Linux")));
    EXPECT_EQ(seen["audio"], "audio");
    EXPECT_EQ(seen["video"], "refused NotAllowedError");
    // Asking for both is refused as a whole. The page is not quietly given the sound without the
    // picture.
    EXPECT_EQ(seen["both"], "refused NotAllowedError");

    // A page off the app scheme gets no microphone.
    host->load_html_for_test("main",
                             "<script>(navigator.mediaDevices ? navigator.mediaDevices.getUserMedia({audio: true}) : "
                             "Promise.reject({name: 'no media devices'})).then(function () { document.title = "
                             "'granted' }, function (e) { document.title = 'refused ' + e.name })</script>",
                             "https://outside.invalid/");
    std::string title;
    // Both outcomes end the wait, so a page that was wrongly granted the microphone fails with its
    // title shown and not by running out of time. A missing `mediaDevices` object counts as
    // refused as well.
    ASSERT_TRUE(spin_until([&] {
        title = host->window_title_for_test("main");
        return title.starts_with("granted") || title.starts_with("refused");
    })) << title;
    EXPECT_THAT(title, testing::StartsWith("refused")) << title;
}

TEST_F(GtkHostTest, ADoubleClickOnTheDragRegionTogglesMaximise) {
    GdkScreen* screen = gdk_screen_get_default();
    // Maximising is carried out by the window manager. Checking for one first gives a clear
    // message where the waits below would only run out.
    ASSERT_TRUE(GDK_IS_X11_SCREEN(screen) && gdk_x11_screen_supports_net_wm_hint(
                                                 screen, gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_VERT")))
        << "needs a window manager on the display (scripts/test starts openbox)";
    auto host = framework_page();
    // The host is asked for no widget here. The window is found by the title "t" that
    // `framework_page` gave it, and `g_strcmp0` copes with windows that have no title.
    GtkWindow* window = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* l = toplevels; l; l = l->next)
        if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), "t") == 0) window = GTK_WINDOW(l->data);
    g_list_free(toplevels);
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(gtk_window_is_maximized(window));
    // Neither an element outside the region nor one inside it counts; the region itself toggles.
    ASSERT_TRUE(host->eval_script("main",
                                  "probe.double_click('root'); probe.double_click('inside');"
                                  " probe.double_click('drag')"));
    // The window manager answers asynchronously, so the state is polled. The second double click
    // has to wait for the first change, or the return to normal size could be seen before anything
    // had happened.
    EXPECT_TRUE(spin_until([&] { return gtk_window_is_maximized(window); }, std::chrono::seconds(10)));
    ASSERT_TRUE(host->eval_script("main", "probe.double_click('drag')"));
    EXPECT_TRUE(spin_until([&] { return !gtk_window_is_maximized(window); }, std::chrono::seconds(10)));
}

// This host is built without an icon table, so no default icon can be found. The tray must then
// report an error and not show an entry without a picture.
TEST_F(GtkHostTest, NoTrayWithoutTheDefaultWindowIcon) {
    GtkHost host(GtkHostOptions{.assets = test_page_assets::asset_table()});
    auto built = host.build_tray(TraySpec{.id = "main"});
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), "no default window icon");
}

TEST_F(GtkHostTest, ClosingTheMainWindowHidesItAndTheTrayQuitItemEndsTheLoopWithBothExitEvents) {
    auto host = make_host(test_page_assets::asset_table());
    AppHandle app = host;
    // Installed before the window is closed, since the handler's answer decides whether closing
    // hides or destroys it. It refers to `app`, which is declared earlier and stays in scope to
    // the end of the test.
    host->set_window_event_handler(
        [&](std::string_view label, WindowEvent event) { return shell::on_window_event(*app, label, event); });
    ASSERT_TRUE(host->build_window(shell::main_window_spec(true, {})));
    ASSERT_TRUE(spin_until([&] { return host->window_visible_for_test("main"); }));
    host->close_window_for_test("main");
    ASSERT_TRUE(spin_until([&] { return !host->window_visible_for_test("main"); }));
    // Hidden, but still present. Showing it again below therefore needs no second window and no
    // new load of the page.
    EXPECT_TRUE(host->has_window("main"));
    shell::show_main_window(*app);
    EXPECT_TRUE(host->window_visible_for_test("main"));

    ASSERT_TRUE(shell::build_tray(app, {}));
    // Read before quitting, because the counter is shared by the whole process and may already
    // have been raised. Only the difference is compared.
    auto epoch = voice::START_EPOCH.load();
    // The item is activated before the loop starts. The request must be kept, or `run` would never
    // return.
    host->activate_tray_item_for_test("tray_quit");
    int code = host->run();
    EXPECT_EQ(code, 0);
    EXPECT_THAT(run_events, testing::ElementsAre(RunEvent::exit_requested, RunEvent::exit));
    // The counter goes up by two over the quit, during which exactly two run events were recorded.
    // Starting from 5, for example, it would end at 7.
    EXPECT_EQ(voice::START_EPOCH.load(), epoch + 2);
}

}  // namespace
}  // namespace quarn::host_gtk

namespace quarn::host_gtk {
namespace {

// A free loopback port: bound, read back and let go.
std::uint16_t free_port() {
    // The port in the zeroed address is 0, which makes the system choose a free one. `getsockname`
    // then reads back the number, and it has to be turned into the machine's byte order before it
    // is returned.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Answers by trying to connect. On loopback a port without a listener refuses at once, so the
// check can be repeated while waiting.
bool listens(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// WebKit reads the variables once per process, so each case is a test (and a process) of its own.
class InspectorServer : public GtkHostTest {
protected:
    // Builds a window with both inspector variables pointing at free ports; answers whether any of
    // them listens once the page has loaded.
    bool inspector_listens(bool allowed) {
        std::uint16_t http_port = free_port(), plain_port = free_port();
        // Both variables must be set before the host and its window exist, given that they are
        // read only once.
        env.set("WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:" + std::to_string(http_port));
        env.set("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:" + std::to_string(plain_port));
        // Does not use `make_host`, which has no way to pass `inspector_server_allowed`. Calls are
        // answered as usual but not recorded in `calls`.
        GtkHostOptions options{.assets = test_page_assets::asset_table(),
                               .icons = app_icons::asset_table(),
                               .invoke = [this](const std::string& cmd, const json::Map& args,
                                                Respond respond) { on_invoke(cmd, args, std::move(respond)); },
                               .inspector_server_allowed = allowed};
        auto host = std::make_shared<GtkHost>(std::move(options));
        weak = host;
        EXPECT_TRUE(
            host->build_window(WindowSpec{.label = "main", .page = "index.html", .title = "t", .size = {400, 300}}));
        EXPECT_TRUE(spin_until([&] { return result.has_value(); })) << "the test page never reported";
        // Set inside the condition below, where the assignment is intended. If nothing listens,
        // the wait lasts its full three seconds and the value stays false, which is the expected
        // result in the first test.
        bool any = false;
        // The server, when there is one, is up by the time the page has run; give it a moment more.
        spin_until([&] { return any = listens(http_port) || listens(plain_port); }, std::chrono::seconds(3));
        return any;
    }

    // Puts the variables back when the test ends. As a member of the derived class it is destroyed
    // before the fixture's temporary home.
    testkit::ScopedEnv env;
};

// Besides leaving both ports closed, the host must have removed the variables from the
// environment, so programs it starts later do not inherit them.
TEST_F(InspectorServer, TheEnvironmentOpensNoPortInTheApp) {
    EXPECT_FALSE(inspector_listens(false));
    EXPECT_EQ(g_getenv("WEBKIT_INSPECTOR_HTTP_SERVER"), nullptr);
    EXPECT_EQ(g_getenv("WEBKIT_INSPECTOR_SERVER"), nullptr);
}

// What the first test would miss if WebKit ignored the variables anyway.
TEST_F(InspectorServer, TheTestBuildStillHonoursIt) {
    // The same setup with the permission given. It shows that the ports and the check work, so the
    // closed ports in the other test are due to the host.
    EXPECT_TRUE(inspector_listens(true));
}

}  // namespace
}  // namespace quarn::host_gtk
