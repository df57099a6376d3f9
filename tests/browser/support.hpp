#pragma once
// The browser-test harness: the real start-up and shell, in this process, on a
// private X server, with a fresh home folder for every session.
#include <gdk/gdk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "support/json_text.hpp"
#include "app/start.hpp"
#include "shell/dialogs.hpp"

namespace ruvo::browser {

using namespace std::chrono_literals;

// The one limit of every wait in these tests: long enough that a machine busy
// with other work does not reach it, so that reaching it says something is
// wrong. RUVO_TEST_PATIENCE_SECONDS in the environment sets it (default 90).
std::chrono::milliseconds patience();

// Starts (once per process) an Xvfb of our own and points DISPLAY at it.
void ensure_display();

// The answer of a script run in a page.
struct JsResult {
    bool ok = false;
    Json value;         // the script's result as JSON (undefined becomes null)
    std::string error;  // the exception text when !ok
};

class Session {
public:
    // Makes the private display and a fresh HOME, XDG_CONFIG_HOME and XDG_DATA_HOME,
    // then (unless `start_now` is false) starts the application and waits until
    // the main window's page has loaded.
    explicit Session(bool start_now = true);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs the real start-up (build_application) and opens the main window.
    void start();

    const std::string& home() const { return home_; }
    std::string config_dir() const { return home_ + "/.config"; }
    std::string data_dir() const { return home_ + "/.local/share"; }
    shell::Application& app() { return *app_; }
    // A window by label; null when no such window is open.
    shell::Window* window(std::string_view label = "main");

    // Iterates the main loop until `condition` holds or the patience has passed.
    bool wait_until(const std::function<bool()>& condition);
    // Iterates the main loop for `span`, whatever happens meanwhile: the pace
    // between two looks at a state, never a wait for one.
    void run_for(std::chrono::milliseconds span);
    // Handles whatever is pending without blocking.
    void pump();

    // Runs `body` as the body of an async function in the window's page, so it
    // may `await` and `return` a value. A script still unanswered after the
    // patience fails.
    JsResult js(std::string_view body, std::string_view label = "main");
    // js() that must succeed; fails the test otherwise and answers its value.
    Json eval(std::string_view body, std::string_view label = "main");
    // Waits until the expression (an async function body returning a value) is truthy.
    bool wait_for_js(std::string_view body, std::string_view label = "main");
    // Waits until the page has loaded and the bridge script has run.
    bool wait_for_load(std::string_view label = "main");

    // Real key events through GTK, as the keyboard would deliver them. `key` is a
    // GDK key name ("r", "F5", "Tab", "space", "Escape"); modifiers are GDK masks
    // (GDK_CONTROL_MASK, GDK_SHIFT_MASK, GDK_MOD1_MASK for Alt, GDK_META_MASK,
    // GDK_LOCK_MASK for Caps Lock).
    void press_key(std::string_view key, unsigned modifiers = 0, std::string_view label = "main");
    // A real mouse click on the web view at (x, y) in its own coordinates.
    void click(double x, double y, unsigned button = 1, unsigned modifiers = 0, std::string_view label = "main");

    // Saves a PNG of the window's web view to <build>/test-screenshots/<name>.png
    // and answers its path (empty on failure).
    std::string screenshot(std::string_view name, std::string_view label = "main");

    // Answers the native dialogs from here on instead of showing them.
    void answer_dialogs(shell::DialogTestHooks hooks);

private:
    std::string home_;
    std::unique_ptr<shell::Application> app_;
};

// The folder of the assembled page files that the page table was made from.
std::string page_folder();
// The build folder (for build/ruvo and test-screenshots).
std::string build_folder();
std::string read_file_bytes(const std::string& path);
// A fresh empty folder below the system's temporary folder (kept for inspection).
std::string make_temp_dir(std::string_view prefix);

}  // namespace ruvo::browser
