/*
 * Runs the page's plugin calls: each command is first matched against a fixed grant list, then
 * goes to a registered plugin handler or to one of the built-in branches, and the outcome goes
 * back through `respond` as JSON text. The save dialog and the text file commands are linked by
 * `picked_paths`: the dialog adds the canonical path the user chose, and reads and writes are
 * accepted only for a path in that set. The dialog answers later from a GTK signal; the other
 * built-in commands answer before the handler returns.
 */
#include "platform/host_gtk/framework_commands.hpp"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>

#include "platform/base/fd_io.hpp"

namespace quarn::host_gtk {
namespace {

// A name in this list is necessary but not enough: the updater's two commands have no branch
// below, so without a registered plugin they end in the "not available in this build" answer.
constexpr std::array granted = {
    std::string_view("plugin:app|version"),       std::string_view("plugin:deep-link|get_current"),
    std::string_view("plugin:dialog|save"),       std::string_view("plugin:fs|write_text_file"),
    std::string_view("plugin:fs|read_text_file"), std::string_view("plugin:opener|open_url"),
    std::string_view("plugin:process|restart"),   std::string_view("plugin:window|internal_toggle_maximize"),
    std::string_view("plugin:updater|check"),     std::string_view("plugin:updater|download_and_install"),
};

std::optional<std::string> text_arg(const json::Map& args, const char* key) {
    auto found = args.find(key);
    if (found == args.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// Resolves links and dots for the part of the path that exists and keeps the rest, so a file not
// yet written still has a canonical form. Saving and looking up must both go through here, or the
// same file could miss its entry in `picked_paths`. On an error the path comes back unchanged.
std::string canonical(const std::string& path) {
    std::error_code ec;
    auto absolute = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
    return ec ? path : absolute.string();
}

// Opens the absolute, link-free `path` the scope checked, following no symbolic link on the way: a
// folder swapped for a link after the check makes the open fail rather than lead elsewhere. Only a
// regular file is opened (a FIFO would block the main loop). -1 on failure.
int open_checked(const std::filesystem::path& path, int flags) {
    if (!path.is_absolute() || !path.has_filename()) return -1;
    int at = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    // For /home/a/notes.txt the loop opens "home" and then "a", each relative to the folder before
    // it, and the file itself is opened from the last handle.
    std::filesystem::path folders = path.relative_path().parent_path();
    for (const auto& name : folders) {
        if (at < 0) return -1;
        int next = ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(at);
        at = next;
    }
    if (at < 0) return -1;
    // O_NONBLOCK keeps the open itself from waiting on a FIFO, which the fstat below then rejects;
    // on a regular file it changes nothing. 0666 counts only when O_CREAT makes the file, and the
    // umask narrows it.
    int fd = ::openat(at, path.filename().c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    ::close(at);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Appends to `out` until the end of the file; on false it may hold a part of the content, which
// the caller must drop.
bool read_all(int fd, std::string& out) {
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

// Returns while the dialog is still open. `state` is kept by address until the user answers, so it
// must outlive the dialog; cancelling answers ok with JSON null, not with a rejection.
void save_dialog(FrameworkState& state, const FrameworkCall& call, std::function<void(bool, std::string)> respond) {
    json::Map options = json::Map::object();
    if (auto o = call.args.find("options"); o != call.args.end() && o->is_object()) options = *o;
    std::string title = text_arg(options, "title").value_or("");
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), GTK_WINDOW(call.window),
                                                               GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (auto path = text_arg(options, "defaultPath")) {
        gtk_file_chooser_set_current_folder(chooser, save_dialog_folder(*path, g_get_home_dir()).c_str());
        gtk_file_chooser_set_current_name(chooser, std::filesystem::path(*path).filename().c_str());
    }
    if (auto filters = options.find("filters"); filters != options.end() && filters->is_array()) {
        for (const auto& f : *filters) {
            if (!f.is_object()) continue;
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, text_arg(f, "name").value_or("").c_str());
            if (auto ext = f.find("extensions"); ext != f.end() && ext->is_array())
                for (const auto& e : *ext)
                    if (e.is_string()) gtk_file_filter_add_pattern(filter, ("*." + e.get<std::string>()).c_str());
            gtk_file_chooser_add_filter(chooser, filter);
        }
    }
    struct Pending {
        FrameworkState* state;
        std::function<void(bool, std::string)> respond;
    };
    // Signal data is one plain pointer, so the state and the callback travel in a heap object that
    // the response handler frees after answering; the same handler drops the dialog's reference.
    auto* pending = new Pending{&state, std::move(respond)};
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                         auto* p = static_cast<Pending*>(data);
                         std::string answer = "null";
                         if (response == GTK_RESPONSE_ACCEPT) {
                             if (char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                                 p->state->picked_paths.insert(canonical(file));
                                 answer = json::string_text(file);
                                 g_free(file);
                             }
                         }
                         p->respond(true, answer);
                         delete p;
                         g_object_unref(d);
                     }),
                     pending);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

std::filesystem::path save_dialog_folder(const std::string& default_path, const std::filesystem::path& home) {
    std::filesystem::path folder = std::filesystem::path(default_path).parent_path();
    // With home /home/a, "/tmp/x.txt" gives /tmp, "notes/x.txt" gives /home/a/notes and "x.txt"
    // gives /home/a.
    if (folder.is_absolute()) return folder;
    return folder.empty() ? home : (home / folder).lexically_normal();
}

bool permission_granted(std::string_view cmd, std::string_view window_label) {
    if (window_label != "main") return false;
    for (auto g : granted)
        if (g == cmd) return true;
    return false;
}

bool opener_allows(std::string_view url) {
    return url.starts_with("mailto:") || url.starts_with("tel:") || url.starts_with("http://") ||
           url.starts_with("https://");
}

bool is_deep_link(std::string_view arg) {
    return arg.starts_with("quarn:");
}

std::vector<std::string> relaunch_args(const std::vector<std::string>& launch_args) {
    std::vector<std::string> kept;
    for (const auto& a : launch_args)
        if (a != "--autostart" && !is_deep_link(a)) kept.push_back(a);
    return kept;
}

Result<void> open_with_system(const std::string& url) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        std::string text = error ? error->message : "unknown error";
        if (error) g_error_free(error);
        return fail("cannot open the link: " + text);
    }
    return {};
}

void handle_framework_command(Host& host, FrameworkState& state, const FrameworkCall& call,
                              std::function<void(bool, std::string)> respond) {
    const std::string& cmd = call.cmd;
    if (!permission_granted(cmd, call.window_label)) {
        respond(false, json::string_text(cmd + " not allowed by the permission set"));
        return;
    }
    // Registered handlers come before the built-in branches, so a plugin registered under a
    // granted name replaces the built-in command of that name.
    if (auto plugin = state.plugins.find(cmd); plugin != state.plugins.end()) {
        Host* on = &host;
        // A plugin may answer from another thread, while the reply has to be made on the main
        // loop, so the answer is posted there. The lambda keeps the host's address, so the host
        // must still exist when the plugin answers.
        plugin->second(call.args, [on, respond = std::move(respond)](bool ok, std::string json_value) {
            on->post_to_main([respond, ok, json_value = std::move(json_value)] { respond(ok, json_value); });
        });
    } else if (cmd == "plugin:app|version") {
        respond(true, json::string_text(host.package_version()));
    } else if (cmd == "plugin:deep-link|get_current") {
        respond(true, state.deep_links.empty() ? "null" : json::dump(json::Map(state.deep_links)));
    } else if (cmd == "plugin:opener|open_url") {
        auto url = text_arg(call.args, "url");
        if (!url || !opener_allows(*url)) {
            respond(false, json::string_text("url not allowed by the opener scope"));
            return;
        }
        auto opened = open_with_system(*url);
        respond(opened.has_value(), opened ? "null" : json::string_text(opened.error()));
    } else if (cmd == "plugin:window|internal_toggle_maximize") {
        auto* window = GTK_WINDOW(call.window);
        if (gtk_window_is_maximized(window))
            gtk_window_unmaximize(window);
        else
            gtk_window_maximize(window);
        respond(true, "null");
    } else if (cmd == "plugin:process|restart") {
        // The flag must be set before the loop ends: GtkHost::run reads it afterwards and then
        // replaces the process. GtkHost::exit only posts the quit, so the answer below is still
        // made first.
        state.restart_requested = true;
        host.exit(0);
        respond(true, "null");
    } else if (cmd == "plugin:dialog|save") {
        save_dialog(state, call, std::move(respond));
    } else if (cmd == "plugin:fs|write_text_file" || cmd == "plugin:fs|read_text_file") {
        auto path = text_arg(call.args, "path");
        // The set lookup and the open use this one string, so the file opened is named exactly as
        // the one checked.
        std::string checked = path ? canonical(*path) : std::string();
        if (!path || !state.picked_paths.contains(checked)) {
            respond(false, json::string_text("path not allowed by the fs scope"));
            return;
        }
        if (cmd == "plugin:fs|write_text_file") {
            auto contents = text_arg(call.args, "contents");
            if (!contents) {
                respond(false, json::string_text("contents must be a text"));
                return;
            }
            int fd = open_checked(checked, O_WRONLY | O_CREAT | O_TRUNC);
            bool written = fd >= 0 && write_all(fd, *contents) == 0;
            // close can report a write error that write did not, so a failing close turns a
            // complete write into a failure.
            if (fd >= 0 && ::close(fd) != 0) written = false;
            if (!written)
                respond(false, json::string_text("cannot write " + *path));
            else
                respond(true, "null");
        } else {
            int fd = open_checked(checked, O_RDONLY);
            std::string text;
            bool loaded = fd >= 0 && read_all(fd, text);
            if (fd >= 0) ::close(fd);
            if (!loaded) {
                respond(false, json::string_text("cannot read " + *path));
                return;
            }
            respond(true, json::string_text(text));
        }
    } else {
        respond(false, json::string_text(cmd + " is not available in this build"));
    }
}

}  // namespace quarn::host_gtk
