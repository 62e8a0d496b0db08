// The baseline of the start-up benchmark (webview_startup.py): the least a WebKitGTK program does to
// show the app's index.html from the same asset table on the same kind of scheme. Prints "dom-ready"
// when the page's DOMContentLoaded reaches it, then quits.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "platform/host_gtk/asset_table.hpp"

namespace {

void serve(WebKitURISchemeRequest* request, gpointer) {
    static const quarn::host_gtk::AssetTable assets = quarn::page_assets::asset_table();
    const char* path = webkit_uri_scheme_request_get_path(request);
    const quarn::host_gtk::Asset* asset = assets.resolve(path ? path : "/");
    // Decoded on each request, as the app does.
    auto content = asset->decoded();
    if (!content) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, content.error().c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    auto* text = new std::string(std::move(*content));
    GBytes* bytes = g_bytes_new_with_free_func(
        text->data(), text->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, text);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                                     asset->content_type);
    g_bytes_unref(bytes);
    g_object_unref(stream);
}

gboolean on_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer) {
    std::puts("dom-ready");
    std::fflush(stdout);
    gtk_main_quit();
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(context, "quarn-app", serve, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                          "quarn-app");
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "quarn", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::quarn", G_CALLBACK(on_message), nullptr);
    WebKitUserScript* script = webkit_user_script_new(
        "document.addEventListener('DOMContentLoaded',function(){window.webkit.messageHandlers.quarn.postMessage('d')}"
        ")",
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    GtkWidget* view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 960, 640);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "quarn-app://localhost/index.html");
    gtk_main();
    return 0;
}
