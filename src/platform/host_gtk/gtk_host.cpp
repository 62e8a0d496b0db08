/*
 * Runs the app's windows, web pages and tray on one GTK main loop. Page assets are served through
 * a custom URI scheme out of the asset table, with a policy header. A load of an app page installs
 * a fresh key and bridge script; messages are checked against that key and the page shown, then go
 * to the framework commands or the `invoke` callback. Window calls by label fail off the main
 * thread, while events, exit and tray item changes are posted to the loop. `run` blocks until the
 * loop quits and may then replace the process for a restart.
 */
#include "platform/host_gtk/gtk_host.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <webkit2/webkit2.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/host_gtk/bridge.hpp"
#include "platform/host_gtk/content_policy.hpp"
#include "platform/host_gtk/framework_commands.hpp"
#include "platform/host_gtk/media_policy.hpp"
#include "platform/host_gtk/xdg_autostart.hpp"
#include "platform/log.hpp"

namespace quarn::host_gtk {

struct Window;

struct GtkHost::Impl {
    GtkHost* host = nullptr;
    GtkHostOptions options;
    // Taken where the host is constructed, so the constructing thread is the one that must run the
    // GTK loop.
    std::thread::id main_thread = std::this_thread::get_id();
    WebKitWebContext* context = nullptr;
    GdkPixbuf* icon = nullptr;
    std::map<std::string, std::unique_ptr<Window>, std::less<>> windows;
    WindowEventHandler window_events;
    int exit_code = 0;
    bool exiting = false;
    FrameworkState framework;
    ContentPolicies content_policies;  // sent with every asset

    AppIndicator* indicator = nullptr;
    std::optional<TraySpec> tray;
    // Used on the main loop and therefore without a lock; `tray_ids` is the copy of the names that
    // other threads may ask about.
    std::map<std::string, GtkWidget*, std::less<>> tray_widgets;
    mutable std::mutex tray_mutex;
    std::set<std::string, std::less<>> tray_ids;  // guarded by tray_mutex
    std::filesystem::path tray_icon_file;
};

struct Window {
    GtkHost::Impl* impl = nullptr;
    std::string label;
    // Replaced at each load of an app page, so a message is compared with the key of the latest
    // load.
    std::string key;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::function<void(PageLoadEvent)> on_page_load;
    // Emptied when a load commits, so the exemption covers a single load.
    std::string foreign_load;                     // the one outside URI a test may open in the main frame
    std::string page_asset;                       // the app document this window shows: only it gets the bridge
    WebKitUserContentManager* content = nullptr;  // owned by the view
    std::vector<std::string> init_scripts;
};

namespace {

bool on_main(const GtkHost::Impl& impl) {
    return std::this_thread::get_id() == impl.main_thread;
}

// "index.html" and "/index.html" give the same address, ending in "://localhost/index.html". The
// host part is fixed, so the app's pages share one origin.
std::string app_uri(std::string_view page) {
    std::string path(page);
    if (!path.starts_with('/')) path.insert(0, "/");
    return std::string(app_scheme) + "://localhost" + path;
}

// Queues the task for the main loop and returns; the task does not run inside this call, even on
// the main thread. Ownership of the heap copy passes to GLib, whose destroy notify deletes it
// after the run or when the source is dropped.
void post(std::function<void()> task) {
    auto* heap = new std::function<void()>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* fn = static_cast<std::function<void()>*>(data);
            // A C++ exception must not pass through GLib's C frames, so whatever the task throws
            // ends here as a log line and the loop goes on.
            try {
                (*fn)();
            } catch (const std::exception& e) {
                log::line("host", std::string("main-loop task failed: ") + e.what());
            } catch (...) {
                log::line("host", "main-loop task failed");
            }
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// No outside frame in an app page: WebKit stops such a frame before its request and before the
// navigation policy is asked, which is why that policy can take every outside navigation for the main
// frame's. The page's own policy says as much; a page without one (a test's) gets this rule alone.
const std::string frame_policy = "frame-src " + std::string(app_scheme) + ":";

// Answers one request of the app scheme. Each way out must finish the request exactly once, with
// an error or with a response, or the page would go on waiting for it.
void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
    auto* impl = static_cast<GtkHost::Impl*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    const Asset* asset = impl->options.assets.resolve(path ? path : "/");
    if (!asset) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "the page has no index.html");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GBytes* content = nullptr;
    if (asset->encoding == AssetEncoding::identity) {
        // Unencoded data is wrapped without a copy, so the table's bytes must stay valid as long
        // as WebKit reads the stream.
        content = g_bytes_new_static(asset->data, asset->size);
    } else {
        // Decoded straight into the buffer WebKit reads from; the stream frees it.
        std::size_t size = asset->content_size();
        // At least one byte is asked for because g_try_malloc(0) returns null, which would make an
        // empty asset look like a failed allocation.
        auto* buffer = static_cast<unsigned char*>(g_try_malloc(std::max<std::size_t>(size, 1)));
        Result<void> decoded = buffer ? asset->decode_into({buffer, size})
                                      : Result<void>(fail(std::string(asset->path) + ": no memory for its content"));
        if (!decoded) {
            g_free(buffer);
            log::line("host", "cannot serve " + decoded.error());
            GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "cannot serve %s", decoded.error().c_str());
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        content = g_bytes_new_take(buffer, size);
    }
    gsize size = g_bytes_get_size(content);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(content);
    g_bytes_unref(content);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, asset->content_type);
    // Without explicit headers the page's fetch() sees no Content-Type.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", asset->content_type);
    soup_message_headers_append(headers, "Content-Length", std::to_string(size).c_str());
    // Looked up by the resolved asset's path, not the requested one, so a request that resolves to
    // another document gets that document's policy.
    soup_message_headers_append(headers, "Content-Security-Policy",
                                impl->content_policies.for_asset(asset->path).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// The page's languages as the user's environment names them (LANGUAGE, LC_ALL, LC_MESSAGES, LANG),
// whether or not the C library has that locale installed: "zh_CN.UTF-8" gives "zh-CN" and "zh".
// The names with a codeset or modifier come with plain twins, so they are left out, as is "C".
std::vector<std::string> page_languages() {
    std::vector<std::string> tags;
    for (const char* const* name = g_get_language_names(); *name; ++name) {
        std::string tag(*name);
        if (tag == "C" || tag == "POSIX" || tag.find_first_of(".@") != std::string::npos) continue;
        std::ranges::replace(tag, '_', '-');
        // The list is in order of preference, so a repeated tag keeps its first, stronger place.
        if (std::ranges::find(tags, tag) == tags.end()) tags.push_back(std::move(tag));
    }
    return tags;
}

void set_page_languages(WebKitWebContext* context) {
    std::vector<std::string> tags = page_languages();
    if (tags.empty()) return;  // WebKit's own default stays
    std::vector<const char*> list;
    for (const auto& tag : tags) list.push_back(tag.c_str());
    // WebKit expects a null-terminated array; the pointers lead into `tags`, which must outlive
    // the call.
    list.push_back(nullptr);
    webkit_web_context_set_preferred_languages(context, list.data());
}

// A short-lived handle that with_webview makes on the stack for one task: it holds only a
// reference, so a task must not keep it after returning.
class GtkWebview : public NativeWebview {
public:
    explicit GtkWebview(Window& window) : m_window(window) {}
    bool has_parent() const override { return gtk_widget_get_parent(GTK_WIDGET(m_window.view)) != nullptr; }
    void fit_to_parent() override {
        GtkWidget* view = GTK_WIDGET(m_window.view);
        GtkWidget* parent = gtk_widget_get_parent(view);
        if (!parent) return;
        // GTK's counterpart of growing with the window in both directions.
        gtk_widget_set_hexpand(parent, TRUE);
        gtk_widget_set_vexpand(parent, TRUE);
        gtk_widget_set_hexpand(view, TRUE);
        gtk_widget_set_vexpand(view, TRUE);
        gtk_widget_set_halign(view, GTK_ALIGN_FILL);
        gtk_widget_set_valign(view, GTK_ALIGN_FILL);
        gtk_widget_queue_resize(parent);
        if (gtk_widget_get_realized(parent) && GTK_IS_CONTAINER(parent))
            gtk_container_check_resize(GTK_CONTAINER(parent));
    }
    LogicalSize frame() const override {
        GtkAllocation a{};
        gtk_widget_get_allocation(GTK_WIDGET(m_window.view), &a);
        // Until GTK allocates the widget (a window not yet shown) it holds a 1×1 placeholder at
        // (-1, -1): no size at all.
        if (a.x == -1 && a.y == -1 && a.width == 1 && a.height == 1) return {0, 0};
        return {static_cast<double>(a.width), static_cast<double>(a.height)};
    }

private:
    Window& m_window;
};

// The reply's value is made in the context of the message it answers (a fresh JSCContext per reply
// trips WebKit's allocator).
void reply_with(JSCContext* ctx, WebKitScriptMessageReply* reply, bool ok, const std::string& json_value) {
    // `json_value` goes in unquoted, so it must already be JSON: ok with null gives
    // {"ok":true,"value":null}. The page receives the whole as one string, not as an object.
    std::string text = std::string("{\"ok\":") + (ok ? "true" : "false") + ",\"value\":" + json_value + "}";
    JSCValue* value = jsc_value_new_string(ctx, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
}

bool shows_window_page(const Window& window, std::string_view uri);

// Checks one message from the page, then dispatches it. The key, the scheme and the document shown
// must all match before the command name is even read. Returning TRUE tells WebKit that the reply
// is handled here, also when it comes later.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
    auto* window = static_cast<Window*>(data);
    GtkHost::Impl* impl = window->impl;
    const char* uri = webkit_web_view_get_uri(window->view);
    std::optional<std::string_view> page = uri ? std::optional<std::string_view>(uri) : std::nullopt;
    std::optional<json::Map> body;
    // A body that is not a string holding a JSON object leaves `body` empty and is refused below
    // like a wrong key.
    if (jsc_value_is_string(message)) {
        char* text = jsc_value_to_string(message);
        if (auto parsed = json::parse_strict(text); parsed && parsed->is_object()) body = std::move(*parsed);
        g_free(text);
    }
    std::string given_key;
    if (body) {
        auto key = body->find("key");
        if (key != body->end() && key->is_string()) given_key = key->get<std::string>();
    }
    // Dereferencing `page` in the last test relies on message_is_from_app refusing a message when
    // the view has no URI.
    if (!body || !message_is_from_app(window->key, given_key, page, app_scheme) || !shows_window_page(*window, *page)) {
        log::line("bridge", "refused a message that is not from the app's own page");
        reply_with(jsc_value_get_context(message), reply, false,
                   json::string_text("message refused: not from the app's page"));
        return TRUE;
    }
    std::string cmd;
    if (auto c = body->find("cmd"); c != body->end() && c->is_string()) cmd = c->get<std::string>();
    json::Map args = json::Map::object();
    if (auto a = body->find("args"); a != body->end() && a->is_object()) args = *a;

    // The answer may come long after this callback returns, so the reply and the context it must
    // be made in are kept alive by references that `respond` releases.
    webkit_script_message_reply_ref(reply);
    JSCContext* ctx = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
    // Shared by all copies of `respond`: a handler that answers and then throws would otherwise
    // cause a second reply, and a second release of references already given up.
    auto once = std::make_shared<bool>(false);
    Respond respond = [reply, ctx, once](bool ok, std::string json_value) {
        if (*once) return;
        *once = true;
        reply_with(ctx, reply, ok, json_value);
        webkit_script_message_reply_unref(reply);
        g_object_unref(ctx);
    };
    // An exception must not leave a GLib callback (it would end the process), and the page gets an answer.
    try {
        // The prefix decides the route: "plugin:app|version" goes to the framework commands, which
        // check the grant list, while a name without the prefix goes to the `invoke` callback.
        if (cmd.starts_with("plugin:")) {
            FrameworkCall call{.cmd = cmd, .args = args, .window_label = window->label, .window = window->window};
            handle_framework_command(*impl->host, impl->framework, call, respond);
        } else if (impl->options.invoke) {
            impl->options.invoke(cmd, args, respond);
        } else {
            respond(false, json::string_text("Command " + cmd + " not found"));
        }
    } catch (const std::exception& e) {
        log::line("bridge", cmd + " failed: " + e.what());
        respond(false, json::string_text(cmd + " failed: internal error"));
    }
    return TRUE;
}

// Demands "://" right after the scheme, so a longer scheme that merely begins with the same
// letters does not match.
bool on_app_scheme(std::string_view uri) {
    return uri.starts_with(app_scheme) && uri.substr(app_scheme.size()).starts_with("://");
}

// Whether `uri` shows the window's own page: another app document loaded in the main frame (the
// feedback frame's, say) gets neither the bridge nor a hearing.
bool shows_window_page(const Window& window, std::string_view uri) {
    if (!on_app_scheme(uri)) return false;
    // The 3 skips "://". An address ending in "://localhost/a.html?x#y" leaves
    // "localhost/a.html?x#y" here and "/a.html" as the path; with no slash after the host the path
    // is "/". Comparing after resolving lets different addresses of the same document count as the
    // page.
    std::string_view rest = uri.substr(app_scheme.size() + 3);
    auto slash = rest.find('/');
    std::string_view path = slash == std::string_view::npos ? "/" : rest.substr(slash);
    path = path.substr(0, path.find_first_of("?#"));
    const Asset* asset = window.impl->options.assets.resolve(path);
    return asset && asset->path == window.page_asset;
}

// Decided at the navigation action, before any request leaves. The app's documents forbid outside
// frames (see serve_asset), so a navigation off the app scheme that gets this far is one of the main
// frame: it is ignored, the page and its key stay, and the link goes to the system's opener. An about:
// page is refused wherever it would load: a frame keeps the blank document it starts with, and the
// main frame keeps the app's page.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    // FALSE leaves the decision to WebKit's default, which is to go on; TRUE means it was settled
    // here, by ignoring the load.
    auto* window = static_cast<Window*>(data);
    auto request_uri = [](WebKitPolicyDecision* d) -> std::string {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        return uri ? uri : "";
    };
    auto refuse = [&] {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    };
    auto hand_to_opener = [&](const std::string& uri) {
        webkit_policy_decision_ignore(decision);
        // The opener's scheme list applies to links too; a file: link, for example, is dropped
        // without being opened. A failure to open is not reported to the page.
        if (opener_allows(uri)) (void)open_with_system(uri);
        return TRUE;
    };
    // A request for a new window never opens one: an app address is refused, and an outside one
    // goes to the system.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        std::string uri = request_uri(decision);
        return on_app_scheme(uri) ? refuse() : hand_to_opener(uri);
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        std::string uri = request_uri(decision);
        if (on_app_scheme(uri)) return FALSE;
        // Exact match with the URI a test announced in load_html_for_test; without that call the
        // field is empty and the exemption is off.
        if (!window->foreign_load.empty() && uri == window->foreign_load) return FALSE;
        if (uri.starts_with("about:")) return refuse();
        return hand_to_opener(uri);
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // Nothing off the app scheme should reach this; should it, it is shown nowhere.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        std::string uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        if (on_app_scheme(uri) || uri.starts_with("about:")) return FALSE;
        if (webkit_response_policy_decision_is_main_frame_main_resource(response) && !window->foreign_load.empty() &&
            uri == window->foreign_load)
            return FALSE;
        return refuse();
    }
    return FALSE;
}

// The app's documents other than the window's page that a main frame could show and run script in:
// the bridge script leaves them alone (WebKit may still name the page's address when such a load
// starts, so the host cannot tell them apart there).
std::vector<std::string> other_documents(const Window& window) {
    std::vector<std::string> paths;
    for (const Asset& asset : window.impl->options.assets.all()) {
        std::string_view type = asset.content_type;
        // Prefix tests let parameters follow, as in "text/html; charset=utf-8"; the last test
        // takes in XML types not named before it, such as "text/xml".
        bool document = type.starts_with("text/html") || type.starts_with("image/svg+xml") ||
                        type.starts_with("application/xhtml+xml") || type.find("xml") != std::string_view::npos;
        if (document && asset.path != window.page_asset) paths.emplace_back(asset.path);
    }
    return paths;
}

// A fresh key for every load of an app page: a key that leaked from one document is worth nothing in
// the next. The scripts reach the web process before the new document commits, as messages keep their
// order.
void install_page_scripts(Window& window) {
    window.key = new_window_key();
    // User scripts stay registered across loads, so without this the old bridge with its outdated
    // key would run beside the new one.
    webkit_user_content_manager_remove_all_scripts(window.content);
    auto add_script = [&](const std::string& source) {
        // Top frame only and at document start: inner frames get no bridge, and the bridge is
        // there before the page's own scripts run.
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(window.content, script);
        webkit_user_script_unref(script);
    };
    // Scripts run in the order they are added, so the init scripts can already use the bridge.
    add_script(bridge_script(window.key, app_scheme, other_documents(window)));
    for (const auto& source : window.init_scripts) add_script(source);
}

// The page's voice call needs the microphone; every other request (camera, screen, location,
// notifications, device names...) is refused, as is the microphone for anything but an app page.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
    const char* uri = webkit_web_view_get_uri(view);
    PermissionAsk ask{.page_uri = uri ? uri : ""};
    // Only user media requests fill in the device fields; a request of another kind reaches the
    // policy with the page's address alone.
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        ask.user_media = true;
        ask.audio = webkit_user_media_permission_is_for_audio_device(media);
        ask.video = webkit_user_media_permission_is_for_video_device(media);
        ask.display = webkit_user_media_permission_is_for_display_device(media);
    }
    if (permission_granted(ask, app_scheme))
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
    return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* window = static_cast<Window*>(data);
    if (event == WEBKIT_LOAD_STARTED) {
        const char* uri = webkit_web_view_get_uri(view);
        if (uri && on_app_scheme(uri)) install_page_scripts(*window);
    }
    if (event == WEBKIT_LOAD_COMMITTED) window->foreign_load.clear();
    // The listener comes last, so when it hears `started` on an app page the new key and scripts
    // are in place.
    if (!window->on_page_load) return;
    if (event == WEBKIT_LOAD_STARTED) window->on_page_load(PageLoadEvent::started);
    if (event == WEBKIT_LOAD_FINISHED) window->on_page_load(PageLoadEvent::finished);
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<Window*>(data);
    auto& handler = window->impl->window_events;
    // TRUE stops GTK from destroying the window, so a handler that returns true keeps it, for
    // instance to hide it instead. With no handler set, GTK goes on and closes it.
    return handler && handler(window->label, WindowEvent::close_requested) ? TRUE : FALSE;
}

Window* find_window(GtkHost::Impl& impl, std::string_view label) {
    auto found = impl.windows.find(label);
    return found == impl.windows.end() ? nullptr : found->second.get();
}

Result<Window*> main_thread_window(GtkHost::Impl& impl, std::string_view label) {
    if (!on_main(impl)) return fail("window calls belong on the main thread");
    Window* window = find_window(impl, label);
    if (!window) return fail("no window labelled " + std::string(label));
    return window;
}

// A missing or undecodable icon gives null, and windows are then built without one.
GdkPixbuf* load_icon(const AssetTable& icons) {
    const Asset* png = icons.find(app_icons::window_icon_path);
    if (!png) return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GdkPixbuf* pixbuf = nullptr;
    if (gdk_pixbuf_loader_write(loader, png->data, png->size, nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        // The loader owns the pixbuf it hands out, so a reference is taken before the loader is
        // dropped; the caller owns the result.
        if (pixbuf) g_object_ref(pixbuf);
    } else {
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
    return pixbuf;
}

}  // namespace

// The order counts: the environment has to be settled before the web context exists, and the
// scheme with its security marks must be registered before build_window loads a page.
GtkHost::GtkHost(GtkHostOptions options) : m_impl(std::make_unique<Impl>()) {
    m_impl->host = this;
    m_impl->options = std::move(options);
    m_impl->framework.plugins = m_impl->options.plugin_commands;
    m_impl->content_policies = content_policies(m_impl->options.assets, frame_policy);
    if (!m_impl->options.inspector_server_allowed) {
        // WebKit reads these when its first context is made, and its web processes inherit them.
        g_unsetenv("WEBKIT_INSPECTOR_SERVER");
        g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
    }
    WebKitWebsiteDataManager* data = nullptr;
    // An empty folder setting means that nothing is stored on disk: cookies and local storage end
    // with the process.
    if (m_impl->options.website_data.empty()) {
        data = webkit_website_data_manager_new_ephemeral();
    } else {
        auto base = m_impl->options.website_data.string();
        auto cache = (m_impl->options.website_data / "cache").string();
        data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                               cache.c_str(), nullptr);
    }
    m_impl->context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    set_page_languages(m_impl->context);
    webkit_web_context_register_uri_scheme(m_impl->context, std::string(app_scheme).c_str(), serve_asset, m_impl.get(),
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_impl->context);
    // Marks app pages as a secure context, without which the web platform withholds features such
    // as microphone capture; the CORS mark lets cross-origin checks, rather than a flat refusal,
    // decide on requests to the scheme.
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(app_scheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(app_scheme).c_str());
    m_impl->icon = load_icon(m_impl->options.icons);
}

GtkHost::~GtkHost() {
    // Widgets are destroyed while their Window objects and the context still exist, as signal
    // handlers may run during the destruction.
    for (auto& [label, window] : m_impl->windows)
        if (window->window) gtk_widget_destroy(window->window);
    if (m_impl->icon) g_object_unref(m_impl->icon);
    if (m_impl->context) g_object_unref(m_impl->context);
    if (!m_impl->tray_icon_file.empty()) ::unlink(m_impl->tray_icon_file.c_str());
}

Result<void> GtkHost::emit(std::string_view event, std::string payload_json) {
    // The payload is pasted into a script, so anything but valid JSON is refused before it could
    // be run as code.
    if (!nlohmann::json::accept(payload_json)) return fail("emit: the payload is not JSON");
    std::string script = emit_script(event, payload_json);
    Impl* impl = m_impl.get();
    // The window map has no lock, so it is walked inside the task on the main loop. A window added
    // before the task runs also gets the event, and an ok result means queued, not delivered.
    post([impl, script = std::move(script)] {
        for (auto& [label, window] : impl->windows)
            webkit_web_view_evaluate_javascript(window->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                nullptr);
    });
    return {};
}

void GtkHost::post_to_main(std::function<void()> task) {
    post(std::move(task));
}

void GtkHost::exit(int code) {
    Impl* impl = m_impl.get();
    // Posted, so another thread may ask and the caller's own work on the loop finishes first.
    // `exiting` makes later requests do nothing: the first exit code stands.
    post([impl, code] {
        if (impl->exiting) return;
        impl->exiting = true;
        impl->exit_code = code;
        // The listener hears exit_requested while the loop is still running; the plain exit event
        // follows from `run` once the loop has ended.
        if (impl->options.on_run_event) impl->options.on_run_event(RunEvent::exit_requested);
        gtk_main_quit();
    });
}

int GtkHost::run() {
    gtk_main();
    if (m_impl->options.on_run_event) m_impl->options.on_run_event(RunEvent::exit);
    // This comes after the loop and the exit event because a successful execv replaces the
    // process: nothing after it runs, destructors included. Only a failed one reaches the log line
    // and the return.
    if (m_impl->framework.restart_requested && !m_impl->options.executable.empty()) {
        std::vector<std::string> args{m_impl->options.executable.string()};
        std::ranges::copy(relaunch_args(m_impl->options.launch_args), std::back_inserter(args));
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        log::line("host", "restart failed");
    }
    return m_impl->exit_code;
}

std::vector<std::string> GtkHost::launch_args() const {
    return m_impl->options.launch_args;
}
std::string GtkHost::package_version() const {
    return m_impl->options.package_version;
}

// The window enters the map only after the last step that can fail, so after a failure the label
// is still free.
Result<void> GtkHost::build_window(const WindowSpec& desc) {
    if (!on_main(*m_impl)) return fail("gtk: windows are built on the main thread");
    if (find_window(*m_impl, desc.label)) return fail("gtk: a window labelled " + desc.label + " exists already");
    auto window = std::make_unique<Window>();
    window->impl = m_impl.get();
    window->label = desc.label;
    window->on_page_load = desc.on_page_load;
    window->init_scripts = desc.init_scripts;
    // The resolved asset path is stored, not the given name, since shows_window_page compares it
    // with resolved addresses.
    std::string page_path = desc.page.starts_with('/') ? desc.page : "/" + desc.page;
    if (const Asset* page = m_impl->options.assets.resolve(page_path)) window->page_asset = page->path;

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    window->content = content;
    // Needs `page_asset` and `init_scripts` from above: without `page_asset` the window's own
    // document would be listed among the other documents and get no bridge.
    install_page_scripts(*window);
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(
            content, std::string(message_handler_name).c_str(), nullptr)) {
        g_object_unref(content);
        return fail("gtk: cannot register the page's message handler");
    }
    // The detail after "::" is the handler's name and must equal `message_handler_name`, or no
    // message arrives here.
    g_signal_connect(content, "script-message-with-reply-received::quarn", G_CALLBACK(on_script_message), window.get());

    GtkWidget* view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_impl->context, "user-content-manager", content, nullptr));
    g_object_unref(content);
    if (!view) return fail("gtk: cannot create the webview");
    window->view = WEBKIT_WEB_VIEW(view);
    WebKitSettings* settings = webkit_web_view_get_settings(window->view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // Stops scripts from opening windows without a user action; what a click opens is settled in
    // on_decide_policy.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_webrtc(settings, TRUE);
    // These two only make calls and capture available to the page; a request for a device still
    // goes through on_permission_request.
    webkit_settings_set_enable_media_stream(settings, TRUE);
    if (m_impl->options.mock_capture_devices) webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
    if (m_impl->options.console_to_stdout) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    // The page was made for the Mac and reads its platform from the user agent (the phone remote).
    const char* agent = webkit_settings_get_user_agent(settings);
    webkit_settings_set_user_agent(settings, mac_user_agent(agent ? agent : "").c_str());

    GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!top) return fail("gtk: cannot create the window");
    window->window = top;
    gtk_window_set_title(GTK_WINDOW(top), desc.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(top), static_cast<int>(std::lround(desc.size.width)),
                                static_cast<int>(std::lround(desc.size.height)));
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(std::lround(desc.min_size.width));
    hints.min_height = static_cast<int>(std::lround(desc.min_size.height));
    gtk_window_set_geometry_hints(GTK_WINDOW(top), nullptr, &hints, GDK_HINT_MIN_SIZE);
    if (m_impl->icon) gtk_window_set_icon(GTK_WINDOW(top), m_impl->icon);
    gtk_container_add(GTK_CONTAINER(top), view);

    // Taken before the move: `window` is null after the emplace, while the object itself keeps the
    // address that the signals hold.
    Window* raw = window.get();
    g_signal_connect(top, "delete-event", G_CALLBACK(on_delete), raw);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), raw);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), raw);
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), raw);
    m_impl->windows.emplace(desc.label, std::move(window));

    gtk_widget_show(view);
    if (desc.visible) gtk_widget_show(top);
    // Loaded last, when the signals are connected and the map entry exists, so the very first load
    // already passes on_decide_policy and on_load_changed.
    webkit_web_view_load_uri(raw->view, app_uri(desc.page).c_str());
    return {};
}

bool GtkHost::has_window(std::string_view label) const {
    return find_window(*m_impl, label) != nullptr;
}

Result<void> GtkHost::show_window(std::string_view label) {
    Window* w = TRY(main_thread_window(*m_impl, label));
    gtk_widget_show(w->window);
    return {};
}

Result<void> GtkHost::unminimize_window(std::string_view label) {
    Window* w = TRY(main_thread_window(*m_impl, label));
    gtk_window_deiconify(GTK_WINDOW(w->window));
    return {};
}

Result<void> GtkHost::focus_window(std::string_view label) {
    Window* w = TRY(main_thread_window(*m_impl, label));
    gtk_window_present(GTK_WINDOW(w->window));
    return {};
}

Result<void> GtkHost::hide_window(std::string_view label) {
    Window* w = TRY(main_thread_window(*m_impl, label));
    gtk_widget_hide(w->window);
    return {};
}

Result<void> GtkHost::with_webview(std::string_view label, std::function<void(NativeWebview&)> task) {
    Window* w = TRY(main_thread_window(*m_impl, label));
    Impl* impl = m_impl.get();
    std::string name(w->label);
    post([impl, name, task = std::move(task)] {
        // Looked up again by name because the task runs later; if the label is not found then, the
        // task is dropped without notice.
        Window* window = find_window(*impl, name);
        if (!window) return;
        GtkWebview view(*window);
        task(view);
    });
    return {};
}

Result<void> GtkHost::eval_script(std::string_view label, std::string script) {
    Window* w = TRY(main_thread_window(*m_impl, label));
    // Only starts the script: with no callback given, its result and any error are dropped, and
    // success here says nothing about either.
    webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    return {};
}

void GtkHost::set_window_event_handler(WindowEventHandler handler) {
    m_impl->window_events = std::move(handler);
}

Result<void> GtkHost::build_tray(TraySpec desc) {
    if (!on_main(*m_impl)) return fail("gtk: the tray is built on the main thread");
    if (m_impl->tray) return fail("gtk: the tray exists already");
    const Asset* png = m_impl->options.icons.find(app_icons::window_icon_path);
    if (!png) return fail("no default window icon");
    GtkWidget* menu = gtk_menu_new();
    if (!menu) return fail("gtk: cannot create the tray menu");
    Impl* impl = m_impl.get();
    GtkWidget* first_item = nullptr;
    for (const auto& item : desc.menu) {
        GtkWidget* widget =
            item.separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.text.c_str());
        if (!widget) return fail("gtk: cannot create a tray menu item");
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
        if (item.separator) continue;
        if (!first_item) first_item = widget;
        impl->tray_widgets[item.id] = widget;
        // The widget carries its own copy of the id, freed along with it, because `desc` is moved
        // away at the end of this function.
        g_object_set_data_full(G_OBJECT(widget), "quarn-item", g_strdup(item.id.c_str()), g_free);
        g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* w, gpointer data) {
                             auto* impl = static_cast<Impl*>(data);
                             const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(w), "quarn-item"));
                             // `tray` is empty until build_tray has finished, so an activation
                             // before that is ignored.
                             if (impl->tray && impl->tray->on_menu && id) impl->tray->on_menu(id);
                         }),
                         impl);
    }
    gtk_widget_show_all(menu);

    // AppIndicator takes its image from a file: the default window icon, written to the runtime folder.
    std::string icon_name = "quarn";
    {
        auto folder = std::filesystem::path(g_get_user_runtime_dir()) / "quarn";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        // One name for every start: the process leaves without destructors, so a file per start would stay.
        auto file = folder / "tray-icon.png";
        // The stream closes at the end of this block, before the indicator is created with the
        // file's name.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png->data), static_cast<std::streamsize>(png->size));
        // When the file cannot be written the name "quarn" stays, which the indicator looks up in
        // the icon theme.
        if (out.good()) {
            m_impl->tray_icon_file = file;
            icon_name = file.string();
        }
    }
    m_impl->indicator =
        app_indicator_new(desc.id.c_str(), icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!m_impl->indicator) return fail("gtk: cannot create the tray icon");
    app_indicator_set_title(m_impl->indicator, desc.tooltip.c_str());
    app_indicator_set_menu(m_impl->indicator, GTK_MENU(menu));
    // No plain left click reaches an indicator: its secondary activation (middle click) opens the window
    // through the first item.
    if (first_item) app_indicator_set_secondary_activate_target(m_impl->indicator, first_item);
    app_indicator_set_status(m_impl->indicator, APP_INDICATOR_STATUS_ACTIVE);
    {
        // The ids become visible to other threads only now, when the widgets they stand for and
        // the indicator exist.
        std::lock_guard lock(m_impl->tray_mutex);
        for (const auto& item : desc.menu)
            if (!item.separator) m_impl->tray_ids.insert(item.id);
    }
    m_impl->tray = std::move(desc);
    return {};
}

namespace {

// Changes the item's widget on the main loop; fails at once for an id the tray does not have.
Result<void> change_tray_item(GtkHost::Impl* impl, std::string_view item_id, std::function<void(GtkWidget*)> change) {
    {
        std::lock_guard lock(impl->tray_mutex);
        if (!impl->tray_ids.contains(item_id)) return fail("gtk: no tray item " + std::string(item_id));
    }
    // The widget map has no lock and GTK is bound to one thread, so the widget is looked up inside
    // the task; an ok result means the change is queued, not done.
    post([impl, id = std::string(item_id), change = std::move(change)] {
        if (auto found = impl->tray_widgets.find(id); found != impl->tray_widgets.end()) change(found->second);
    });
    return {};
}

}  // namespace

Result<void> GtkHost::set_tray_item_text(std::string_view item_id, std::string text) {
    return change_tray_item(m_impl.get(), item_id, [text = std::move(text)](GtkWidget* item) {
        gtk_menu_item_set_label(GTK_MENU_ITEM(item), text.c_str());
    });
}

Result<void> GtkHost::set_tray_item_enabled(std::string_view item_id, bool enabled) {
    return change_tray_item(m_impl.get(), item_id,
                            [enabled](GtkWidget* item) { gtk_widget_set_sensitive(item, enabled); });
}

Result<void> GtkHost::autostart_enable() {
    return enable_autostart(m_impl->options.executable);
}
Result<void> GtkHost::autostart_disable() {
    return disable_autostart();
}
Result<bool> GtkHost::autostart_is_enabled() {
    return autostart_enabled();
}

// These wait for the page to ask with "plugin:deep-link|get_current"; links that arrive later are
// pushed as events by deliver_deep_links and are not added to this list.
void GtkHost::set_initial_deep_links(std::vector<std::string> urls) {
    m_impl->framework.deep_links = std::move(urls);
}

void GtkHost::deliver_deep_links(std::vector<std::string> urls) {
    if (urls.empty()) return;
    (void)emit("deep-link://new-url", json::dump(json::Map(urls)));
}

std::string GtkHost::window_key_for_test(std::string_view label) const {
    Window* w = find_window(*m_impl, label);
    return w ? w->key : std::string();
}

void GtkHost::load_html_for_test(std::string_view label, std::string_view html, std::string_view base_uri) {
    if (Window* w = find_window(*m_impl, label)) {
        // Set before the load begins, as on_decide_policy lets an outside address through only on
        // an exact match with it.
        w->foreign_load = base_uri;
        webkit_web_view_load_html(w->view, std::string(html).c_str(), std::string(base_uri).c_str());
    }
}

void GtkHost::activate_tray_item_for_test(std::string_view item_id) {
    if (auto found = m_impl->tray_widgets.find(item_id); found != m_impl->tray_widgets.end())
        gtk_menu_item_activate(GTK_MENU_ITEM(found->second));
}

std::string GtkHost::window_title_for_test(std::string_view label) const {
    Window* w = find_window(*m_impl, label);
    // Reads the title of the loaded document, not the one build_window gave the GTK window.
    const char* title = w ? webkit_web_view_get_title(w->view) : nullptr;
    return title ? title : "";
}

bool GtkHost::window_visible_for_test(std::string_view label) const {
    Window* w = find_window(*m_impl, label);
    return w && gtk_widget_get_visible(w->window);
}

void GtkHost::close_window_for_test(std::string_view label) {
    // Goes by way of the same delete-event as the user's close button, so the close_requested
    // handler has its say.
    if (Window* w = find_window(*m_impl, label)) gtk_window_close(GTK_WINDOW(w->window));
}

}  // namespace quarn::host_gtk
