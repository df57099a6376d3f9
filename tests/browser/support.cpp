/*
 * Sets up and drives the application under test for browser tests. A private Xvfb display is
 * started once per process and shared through g_xvfb. A Session gives each run a fresh temporary
 * HOME and XDG folders, starts the application, and turns the GLib main loop by hand. Helpers run
 * JavaScript in a labelled window, wait on conditions, and feed synthetic GTK key and button
 * events. Every wait is bounded by patience(). WebKit callbacks write into stack state, so js and
 * screenshot keep turning the loop until their callback has run, and abort the process if it never
 * does.
 */
#include "support.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ruvo::browser {
namespace {

// Holds the Xvfb child's process id, or -1 when none is running. It is set by ensure_display and
// reset by stop_xvfb.
pid_t g_xvfb = -1;

// This is registered with atexit. It sends SIGTERM, then reaps the child, and resets the id so a
// second call does nothing.
void stop_xvfb() {
    if (g_xvfb > 0) {
        kill(g_xvfb, SIGTERM);
        waitpid(g_xvfb, nullptr, 0);
        g_xvfb = -1;
    }
}

// Returns null when the display has no seat; callers then send the event without a device.
GdkDevice* keyboard_device() {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    return seat ? gdk_seat_get_keyboard(seat) : nullptr;
}

GdkDevice* pointer_device() {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

}  // namespace

// Computed once and cached. "30" gives 30 000 ms. An unset value, "", "0", "-5" or "30s" (which
// leaves text after the number) all fall back to 90 seconds.
std::chrono::milliseconds patience() {
    static const std::chrono::milliseconds limit = [] {
        const char* set = std::getenv("RUVO_TEST_PATIENCE_SECONDS");
        char* end = nullptr;
        const long seconds = set ? std::strtol(set, &end, 10) : 0;
        return std::chrono::milliseconds(std::chrono::seconds(set && *end == '\0' && seconds > 0 ? seconds : 90));
    }();
    return limit;
}

// Both folders come from macros defined at build time.
std::string build_folder() { return RUVO_BUILD_DIR; }
std::string page_folder() { return RUVO_PAGE_DIR; }

// The file is read in binary mode so the exact bytes come back. A file that cannot be opened
// yields an empty string.
std::string read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// mkdtemp overwrites the XXXXXX in the pattern's own buffer, so returning pattern returns the
// created name. On failure, a non-fatal test failure is recorded and the pattern is returned
// anyway.
std::string make_temp_dir(std::string_view prefix) {
    std::string pattern = std::string(g_get_tmp_dir()) + "/" + std::string(prefix) + "-XXXXXX";
    char* made = mkdtemp(pattern.data());
    if (made == nullptr) ADD_FAILURE() << "mkdtemp failed";
    return pattern;
}

void ensure_display() {
    // One server serves the whole process; later calls return here at once.
    if (g_xvfb > 0) return;
    int fds[2];
    if (pipe(fds) != 0) FAIL() << "pipe failed";
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // The child passes the write end's descriptor number to -displayfd, and Xvfb writes the
        // display number there.
        std::string fd = std::to_string(fds[1]);
        // Xvfb must hold none of the test's streams (a runner reading them would wait
        // for it), and must not outlive a test process that dies.
        int quiet = open("/dev/null", O_RDWR);
        if (quiet >= 0) {
            dup2(quiet, 0);
            dup2(quiet, 1);
            dup2(quiet, 2);
        }
        // The parent-death signal kills Xvfb if the test process dies without running its atexit
        // handlers.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The server uses a 1920x1080 24-bit screen and no TCP listener. -noreset keeps it alive
        // when its last client disconnects between sessions.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        // This is reached only if exec failed; 127 is the usual exit status for a command that
        // could not be run.
        _exit(127);
    }
    // Closing the parent's write end lets read see end-of-file if Xvfb exits without ever writing
    // a number.
    close(fds[1]);
    ASSERT_GT(child, 0) << "fork failed";
    g_xvfb = child;
    // This is registered only once, since later calls return early while g_xvfb is set.
    std::atexit(stop_xvfb);
    // Xvfb writes the display number once it accepts connections.
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos) {
        // Each poll may block for the full patience period. A timeout, error or end-of-file stops
        // the loop, and the assertion below then fails.
        if (poll(&wait, 1, static_cast<int>(patience().count())) <= 0) break;
        char buffer[32];
        ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        number.append(buffer, static_cast<size_t>(got));
    }
    close(fds[0]);
    ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not start";
    // For example, "99\n" becomes "99", and DISPLAY is then set to ":99".
    number.erase(number.find('\n'));
    setenv("DISPLAY", (":" + number).c_str(), 1);
    // Xvfb is an X server, so GDK is pinned to X11 and any Wayland display is dropped.
    setenv("GDK_BACKEND", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
    // Both accessibility settings are switched off through the environment.
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GTK_A11Y", "none", 1);
    // No session bus: nothing is exported or auto-launched, and sessions that
    // follow one another in one process do not meet an earlier application.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ruvo-test-bus", 1);
}

// The environment is process-wide, so each new Session points HOME and the XDG folders at its own
// temporary home, replacing the previous session's.
Session::Session(bool start_now) {
    ensure_display();
    home_ = make_temp_dir("ruvo-browser-home");
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config_dir().c_str(), 1);
    setenv("XDG_DATA_HOME", data_dir().c_str(), 1);
    setenv("XDG_CACHE_HOME", (home_ + "/.cache").c_str(), 1);
    // Passing false lets a test prepare files or dialog answers before start() is called.
    if (start_now) start();
}

// Windows are destroyed and their pending events pumped before the application is released. The
// dialog hooks are reset first, so answers never carry over to the next session.
Session::~Session() {
    shell::set_dialog_test_hooks(std::nullopt);
    if (app_) {
        app_->windows().destroy_all();
        pump();
        app_.reset();
    }
}

// A failed assertion returns early from here and leaves app_ set; the destructor still tears it
// down.
void Session::start() {
    app_ = build_application();
    Status started = app_->start();
    ASSERT_TRUE(started.ok()) << started.error();
    ASSERT_TRUE(wait_for_load("main")) << "the main page did not load";
}

// Returns null before start() or when no window has this label.
shell::Window* Session::window(std::string_view label) { return app_ ? app_->windows().find(label) : nullptr; }

// Runs every source that is ready without blocking, and stops once nothing is pending.
void Session::pump() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// The condition is checked before any iteration, so one that already holds returns at once. The 10
// ms timer makes each blocking iteration return often enough for the deadline to be checked. The
// result is the last value the condition gave.
bool Session::wait_until(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + patience();
    // A periodic wake-up keeps the blocking iteration from outliving the deadline.
    guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool held = condition();
    while (!held && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
        held = condition();
    }
    g_source_remove(tick);
    return held;
}

// Turns the loop for the whole span whatever happens, so the page can progress between checks.
void Session::run_for(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
}

// The body runs as the body of an async function, so it needs an explicit return and may use
// await. Undefined and null become a null Json; any other value goes through JSON text.
JsResult Session::js(std::string_view body, std::string_view label) {
    JsResult result;
    shell::Window* target = window(label);
    if (target == nullptr) {
        result.error = "no window " + std::string(label);
        return result;
    }
    // Lives on this function's stack and is reached by the callback only through the pointer
    // passed as user data.
    struct State {
        bool done = false;
        JsResult* out;
    } state{false, &result};
    std::string text(body);
    webkit_web_view_call_async_javascript_function(
        target->view, text.c_str(), static_cast<gssize>(text.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* async, gpointer data) {
            auto* s = static_cast<State*>(data);
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), async, &error);
            if (value == nullptr) {
                s->out->ok = false;
                s->out->error = error ? error->message : "unknown script failure";
                if (error) g_error_free(error);
            } else {
                s->out->ok = true;
                if (jsc_value_is_undefined(value) || jsc_value_is_null(value)) {
                    s->out->value = nullptr;
                } else {
                    char* json = jsc_value_to_json(value, 0);
                    s->out->value = json ? Json::parse(json, nullptr, false) : Json(nullptr);
                    g_free(json);
                }
                g_object_unref(value);
            }
            s->done = true;
        },
        &state);
    // After one timeout, the wait is repeated for a second full period. If the callback has still
    // not run, the process aborts, because returning would leave it writing into a dead stack
    // frame.
    if (!wait_until([&] { return state.done; })) {
        // The callback still refers to `state`; keep iterating until it has run.
        if (!wait_until([&] { return state.done; })) std::abort();
        result.ok = false;
        result.error = "script timed out";
    }
    return result;
}

Json Session::eval(std::string_view body, std::string_view label) {
    JsResult result = js(body, label);
    // A failed script is recorded as a non-fatal failure, and its value, which is then null, is
    // returned.
    EXPECT_TRUE(result.ok) << "script failed: " << result.error << "\n" << body;
    return result.value;
}

// Null, false, 0 and "" count as "not yet", as does a script that failed. Each retry first lets
// the page run for 20 ms.
bool Session::wait_for_js(std::string_view body, std::string_view label) {
    const auto deadline = std::chrono::steady_clock::now() + patience();
    while (std::chrono::steady_clock::now() < deadline) {
        JsResult result = js(body, label);
        if (result.ok && !result.value.is_null() && result.value != false && result.value != 0 &&
            result.value != "") {
            return true;
        }
        // Let the page run a little before asking again.
        run_for(20ms);
    }
    return false;
}

bool Session::wait_for_load(std::string_view label) {
    // The window must exist, have a URI and have stopped loading before the page's readyState is
    // checked.
    if (!wait_until([&] {
            shell::Window* target = window(label);
            return target != nullptr && webkit_web_view_get_uri(target->view) != nullptr &&
                   !webkit_web_view_is_loading(target->view);
        })) {
        return false;
    }
    return wait_for_js("return document.readyState === 'complete';", label);
}

// The key is a GDK key name such as "space", "colon" or "Escape". Modifiers go only into the event
// state; no separate modifier key events are sent. The window is raised and the web view focused
// first, so the keys reach the page.
void Session::press_key(std::string_view key, unsigned modifiers, std::string_view label) {
    shell::Window* target = window(label);
    ASSERT_NE(target, nullptr) << "no window " << label;
    std::string name(key);
    guint keyval = gdk_keyval_from_name(name.c_str());
    ASSERT_NE(keyval, static_cast<guint>(GDK_KEY_VoidSymbol)) << "unknown key " << key;
    const guint physical = keyval;
    GdkWindow* gdk_window = gtk_widget_get_window(target->gtk_window);
    ASSERT_NE(gdk_window, nullptr);
    gtk_window_present(GTK_WINDOW(target->gtk_window));
    gtk_widget_grab_focus(GTK_WIDGET(target->view));

    guint16 keycode = 0;
    guint8 group = 0;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
    // The hardware keycode and group come from the first keymap entry for the key; they stay 0
    // when the keymap has none.
    if (gdk_keymap_get_entries_for_keyval(keymap, physical, &keys, &count) && count > 0) {
        keycode = static_cast<guint16>(keys[0].keycode);
        group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);

    // A press and then a release are sent with the same state, as a real key stroke would produce.
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        // The event holds its own reference to the window, which gdk_event_free releases.
        event->key.window = GDK_WINDOW(g_object_ref(gdk_window));
        event->key.send_event = FALSE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.state = modifiers;
        event->key.keyval = keyval;
        event->key.hardware_keycode = keycode;
        event->key.group = group;
        event->key.is_modifier = FALSE;
        if (GdkDevice* device = keyboard_device()) gdk_event_set_device(event, device);
        // The event is dispatched at once; pump() below then runs whatever work the dispatch
        // queued.
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
    pump();
}

// x and y are relative to the web view's own window, not to the top-level window.
void Session::click(double x, double y, unsigned button, unsigned modifiers, std::string_view label) {
    shell::Window* target = window(label);
    ASSERT_NE(target, nullptr) << "no window " << label;
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(target->view));
    ASSERT_NE(gdk_window, nullptr);
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->button.window = GDK_WINDOW(g_object_ref(gdk_window));
        event->button.send_event = FALSE;
        event->button.time = GDK_CURRENT_TIME;
        event->button.x = x;
        event->button.y = y;
        event->button.state = modifiers;
        event->button.button = button;
        if (GdkDevice* device = pointer_device()) gdk_event_set_device(event, device);
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
    pump();
}

// Saves the visible part of the page to test-screenshots/<name>.png in the build folder. It
// returns an empty string when the window is missing, the snapshot fails, or the PNG cannot be
// written.
std::string Session::screenshot(std::string_view name, std::string_view label) {
    shell::Window* target = window(label);
    if (target == nullptr) return {};
    std::string folder = build_folder() + "/test-screenshots";
    g_mkdir_with_parents(folder.c_str(), 0755);
    std::string path = folder + "/" + std::string(name) + ".png";
    // State is on the stack, so the same double wait and abort used in js guards the callback that
    // writes to it.
    struct State {
        bool done = false;
        cairo_surface_t* surface = nullptr;
    } state;
    webkit_web_view_get_snapshot(
        target->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* async, gpointer data) {
            auto* s = static_cast<State*>(data);
            s->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), async, nullptr);
            s->done = true;
        },
        &state);
    // The callback refers to `state`: it must have run before this returns.
    if (!wait_until([&] { return state.done; }) && !wait_until([&] { return state.done; })) std::abort();
    if (state.surface == nullptr) return {};
    cairo_status_t written = cairo_surface_write_to_png(state.surface, path.c_str());
    cairo_surface_destroy(state.surface);
    return written == CAIRO_STATUS_SUCCESS ? path : std::string();
}

// The hooks stay in force until they are replaced or the Session is destroyed.
void Session::answer_dialogs(shell::DialogTestHooks hooks) { shell::set_dialog_test_hooks(std::move(hooks)); }

}  // namespace ruvo::browser
