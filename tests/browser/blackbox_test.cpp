// The real program, started as a user would start it, under a private X server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "support.hpp"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ruvo::browser {
namespace {

// The first mapped top-level window titled `title`, or 0.
::Window find_window(Display* display, const char* title) {
    ::Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    // count receives how many children XQueryTree lists; found stays 0 until a match, which both
    // ends the loop and is the answer when nothing matches.
    unsigned count = 0;
    ::Window found = 0;
    // Only direct children of the root are searched; when XQueryTree fails it returns 0 and
    // nothing was allocated, so the early return frees nothing.
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
    Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    for (unsigned i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attributes;
        // A window gone since the listing makes this call fail; the test's error handler keeps
        // that from ending the process, and the window is skipped like an unmapped one.
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], net_name, 0, 1024, False, utf8, &type, &format, &items, &after,
                               &data) == Success &&
            data != nullptr) {
            // For UTF8_STRING the item count is in bytes, so the name is taken by length rather
            // than up to a terminator, and it must equal the title exactly.
            if (std::string(reinterpret_cast<char*>(data), items) == title) found = children[i];
            XFree(data);
        }
    }
    if (children) XFree(children);
    return found;
}

// Asks the window to close, as a window manager's close button does.
void request_close(Display* display, ::Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // The WM_DELETE_WINDOW protocol message carries that atom in the first 32-bit slot and a
    // timestamp in the second.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

template <class Condition>
bool poll_until(Condition condition) {
    // The deadline is fixed once, so a whole wait lasts about patience() plus at most one 20 ms
    // sleep and one last check of the condition.
    const auto deadline = std::chrono::steady_clock::now() + patience();
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(Program, OpensItsWindowAndExitsWhenItIsClosed) {
    ensure_display();
    std::string home = make_temp_dir("ruvo-blackbox-home");
    std::string program = build_folder() + "/ruvo";
    pid_t child = fork();
    if (child == 0) {
        // These settings happen only in the child, so the test keeps its own environment while the
        // program's config, data and cache all go under the fresh home.
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        // execl returns only on failure; 127 is the shell's status for a command that could not be
        // run.
        _exit(127);
    }
    ASSERT_GT(child, 0);

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // Windows of the program come and go while this test walks the tree; a window
    // gone between listing and querying must not end the test (Xlib's default
    // handler exits the process).
    XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
    ::Window window = 0;
    int status = 0;
    bool exited = false;
    bool shown = poll_until([&] {
        // waitpid with WNOHANG answers 0 while the program still runs; the assignment's value,
        // true, stops the poll at once.
        if (waitpid(child, &status, WNOHANG) == child) return exited = true;
        window = find_window(display, "ruvo");
        return window != 0;
    });
    // shown is also true when the program exited, so the exit is checked first.
    ASSERT_FALSE(exited) << "the program ended before showing its window";
    ASSERT_TRUE(shown) << "no window titled ruvo";
    XWindowAttributes attributes{};
    // The window may be mapped before it reaches its size; the poll's result is ignored because
    // the expectations below report the last size seen.
    poll_until([&] {
        XGetWindowAttributes(display, window, &attributes);
        return attributes.width == 1366 && attributes.height == 768;
    });
    EXPECT_EQ(attributes.width, 1366);
    EXPECT_EQ(attributes.height, 768);

    request_close(display, window);
    bool ended = poll_until([&] { return waitpid(child, &status, WNOHANG) == child; });
    // On timeout the program is killed and reaped so it does not outlive the test.
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    // The display is closed before the assertions, since a failing one returns from the test
    // early.
    XCloseDisplay(display);
    ASSERT_TRUE(ended) << "the program did not end after its last window closed";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The data directory under the XDG_DATA_HOME given to the child shows the program wrote into
    // the fresh home.
    EXPECT_TRUE(g_file_test((home + "/.local/share/com.tovarel.ruvo").c_str(), G_FILE_TEST_IS_DIR));
}

}  // namespace
}  // namespace ruvo::browser
