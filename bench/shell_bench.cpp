// The shell against a minimal WebKitGTK window loading the same page files from
// a plain folder: cold start until the page's first bridge call is answered,
// total memory of all processes, and serving the largest page-table entry.
// Prints each figure beside its goal; ends with a failure when a row cannot be
// measured.
#include <cstdio>

#include "rows.hpp"

#if __has_include(<webkit2/webkit2.h>) && __has_include("shell/app.hpp")
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/start.hpp"
#include "shell/page_scheme.hpp"

#ifndef RUVO_BENCH_PAGE_DIR
// Default folder of the page files that the plain window loads, used only when the build does not
// set one.
#define RUVO_BENCH_PAGE_DIR "page"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Starts a headless X server and returns its pid once the server has written its display number,
// pointing this process's environment at that display. It returns -1 when the pipe fails or no
// full line arrives. A failed fork also ends at -1, because the read then sees end of file.
pid_t start_xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // Only the server's standard error is silenced, and only in the child, so the benchmark's
        // own output is untouched.
        int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, 2);
        std::string fd = std::to_string(fds[1]);
        // With -displayfd, Xvfb chooses a free display and writes its number and a newline to the
        // inherited write end of the pipe.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        // This is reached only when exec fails; the parent then reads end of file and gives up.
        _exit(127);
    }
    // Closing the parent's copy of the write end lets read return 0 when the server dies, instead
    // of blocking.
    close(fds[1]);
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    // Each poll waits at most 20 seconds. The loop ends at the first newline, on a timeout, or on
    // end of file.
    while (number.find('\n') == std::string::npos && poll(&wait, 1, 20000) > 0) {
        char buffer[32];
        ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        number.append(buffer, static_cast<size_t>(got));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) return -1;
    // For example, "99\n" becomes "99", and DISPLAY is set to ":99".
    number.erase(number.find('\n'));
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    // Points the session bus at a socket that does not exist, so neither kind of window reaches a
    // desktop bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ruvo-bench-bus", 1);
    return child;
}

// Kilobytes of proportional set size of a process and all its descendants.
long tree_pss_kb(pid_t root) {
    // Repeats passes over /proc until one adds nothing, because a process can be listed before its
    // parent has joined the tree. Each pass adds any process whose parent is already in the tree.
    std::vector<pid_t> tree{root};
    for (bool grew = true; grew;) {
        grew = false;
        DIR* proc = opendir("/proc");
        // Entries that are not numbers, such as "self", give atoi 0 and are skipped.
        while (dirent* entry = proc ? readdir(proc) : nullptr) {
            pid_t pid = static_cast<pid_t>(atoi(entry->d_name));
            if (pid <= 0 || std::find(tree.begin(), tree.end(), pid) != tree.end()) continue;
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            std::getline(stat, line);
            // The command name in parentheses may contain spaces or ')', so the last ')' is used.
            // The state and the parent pid follow after ") ".
            size_t close_paren = line.rfind(')');
            if (close_paren == std::string::npos) continue;
            std::istringstream rest(line.substr(close_paren + 2));
            std::string state;
            pid_t parent = 0;
            rest >> state >> parent;
            if (std::find(tree.begin(), tree.end(), parent) != tree.end()) {
                tree.push_back(pid);
                grew = true;
            }
        }
        if (proc) closedir(proc);
    }
    long total = 0;
    for (pid_t pid : tree) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string line;
        while (std::getline(rollup, line)) {
            // Pss is given in kB. A process that exited during the walk has no readable rollup and
            // adds nothing.
            if (line.rfind("Pss:", 0) == 0) total += std::atol(line.c_str() + 4);
        }
    }
    return total;
}

// Runs the check asynchronously and blocks in the default main context until the callback sets
// done. State on this frame stays valid because the function cannot return before then. A failed
// evaluation counts as not shown.
bool settings_shown(WebKitWebView* view) {
    bool done = false, shown = false;
    struct State {
        bool* done;
        bool* shown;
    } state{&done, &shown};
    webkit_web_view_evaluate_javascript(
        view, "!!document.getElementById('settings-view') && document.getElementById('settings-view').classList.contains('active')",
        -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* s = static_cast<State*>(data);
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            *s->shown = value && jsc_value_to_boolean(value);
            if (value) g_object_unref(value);
            *s->done = true;
        },
        &state);
    while (!done) g_main_context_iteration(nullptr, TRUE);
    return shown;
}

// Runs in a fresh child: brings up one kind of window, waits until the page has
// had its first bridge call answered, and reports the time and memory through a pipe.
void child_run(bool ours, Clock::time_point start, int report) {
    WebKitWebView* view = nullptr;
    std::unique_ptr<ruvo::shell::Application> app;
    if (ours) {
        // A failed start ends the child with status 1, which the parent sees as a round with no
        // report.
        app = ruvo::build_application();
        if (!app->start().ok()) _exit(1);
        view = app->windows().find("main")->view;
    } else {
        // The plain window: a bare GTK window whose web view has the stub script, loading
        // index.html from the page folder.
        gtk_init(nullptr, nullptr);
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        // The page's one bridge call, answered at once as a settings file without a root would be.
        WebKitUserScript* stub = webkit_user_script_new(
            "window.__NATIVE__ = {core: {invoke: () => Promise.resolve({hugo_root_path: null})},"
            " dialog: {open: () => Promise.resolve(null)}};",
            WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, stub);
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
        // Lets the page, loaded from a file URL, fetch its other files.
        webkit_settings_set_allow_file_access_from_file_urls(webkit_web_view_get_settings(view), TRUE);
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 1366, 768);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        std::string uri = std::string("file://") + RUVO_BENCH_PAGE_DIR + "/index.html";
        webkit_web_view_load_uri(view, uri.c_str());
        gtk_widget_show_all(window);
    }
    // Each check blocks until its answer arrives; between checks, one iteration runs without
    // blocking.
    while (!settings_shown(view)) {
        g_main_context_iteration(nullptr, FALSE);
    }
    // Start was taken in the parent before fork, so the figure includes the fork, the toolkit's
    // start and the page load.
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Let the page settle before measuring memory.
    auto settle = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < settle) g_main_context_iteration(nullptr, FALSE);
    // Counts this process and its descendants, so web processes started under it are included.
    long kb = tree_pss_kb(getpid());
    dprintf(report, "%f %ld\n", ms, kb);
    // _exit skips destructors and atexit handlers inherited from the parent.
    _exit(0);
}

// Runs one window in a forked child and parses its "ms kb" line. It returns false when the pipe
// fails, the child exits without writing, or the line does not parse.
bool measure(bool ours, double* ms, long* kb) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    auto start = Clock::now();
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // Each child gets its own home and XDG folders, named by its pid, so rounds share no
        // settings or caches.
        std::string home = std::string(g_get_tmp_dir()) + "/ruvo-bench-" + std::to_string(getpid());
        g_mkdir_with_parents(home.c_str(), 0700);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        child_run(ours, start, fds[1]);
    }
    close(fds[1]);
    char buffer[128] = {};
    // A single read is enough because the report is one short line written at once.
    ssize_t got = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got > 0 && std::sscanf(buffer, "%lf %ld", ms, kb) == 2;
}

}  // namespace

int main() {
    using ruvo::bench::verdict;
    pid_t xvfb = start_xvfb();
    if (xvfb <= 0) {
        ruvo::bench::not_measured("cold start and memory", "Xvfb did not start");
        return 1;
    }
    // Each round measures the plain window first and ruvo second, so both kinds meet similar
    // conditions.
    constexpr int kRounds = 5;
    std::vector<double> our_ms, plain_ms;
    std::vector<long> our_kb, plain_kb;
    for (int round = 0; round < kRounds; ++round) {
        double ms = 0;
        long kb = 0;
        if (measure(false, &ms, &kb)) plain_ms.push_back(ms), plain_kb.push_back(kb);
        if (measure(true, &ms, &kb)) our_ms.push_back(ms), our_kb.push_back(kb);
    }
    // Sorts a copy and takes the element at size/2, which is the upper middle for an even count.
    // For example, with 5 values it takes index 2; an empty list gives 0.
    auto median = [](auto values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : static_cast<double>(values[values.size() / 2]);
    };
    double ours = median(our_ms), plain = median(plain_ms);
    double our_mem = median(our_kb), plain_mem = median(plain_kb);
    // Each kind needs at least one reported round. Otherwise both ratios are 0 and both rows read
    // "not measured".
    const bool started = !our_ms.empty() && !plain_ms.empty();
    const double start_ratio = started ? ours / plain : 0.0, memory_ratio = started ? our_mem / plain_mem : 0.0;
    std::printf("cold start to first answered bridge call: ruvo %.0f ms, plain WebKitGTK window %.0f ms (%zu and %zu of"
                " %d rounds), ratio %.2f (goal <= 1.1: %s)\n",
                ours, plain, our_ms.size(), plain_ms.size(), kRounds, start_ratio,
                verdict(started, start_ratio <= 1.1).c_str());
    std::printf("memory of all processes (PSS): ruvo %.0f KiB, plain %.0f KiB, ratio %.2f (goal <= 1.1: %s)\n", our_mem,
                plain_mem, memory_ratio, verdict(started, memory_ratio <= 1.1).c_str());

    // Picks the entry with the most bytes; among entries of equal size the first one wins.
    const ruvo::PageFile* largest = &ruvo::kPageFiles[0];
    for (size_t i = 0; i < ruvo::kPageFileCount; ++i) {
        if (ruvo::kPageFiles[i].size > largest->size) largest = &ruvo::kPageFiles[i];
    }
    std::span<const ruvo::PageFile> table(ruvo::kPageFiles, ruvo::kPageFileCount);
    std::vector<double> times;
    double worst = 0, total = 0;
    bool served_all = true;
    constexpr int kServes = 200;
    // Times each of 200 serves on its own; the goal is judged on the worst time, not the median.
    for (int i = 0; i < kServes; ++i) {
        auto begin = Clock::now();
        auto served = ruvo::shell::serve_page(table, largest->key);
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        // Any failed serve marks the row as not measured, which makes the exit status 1.
        if (!served) served_all = false;
        times.push_back(ms);
        worst = std::max(worst, ms);
        total += ms;
    }
    std::printf("decompress and serve %s (%zu bytes): median %.3f ms, mean %.3f ms, worst %.3f ms (goal < 5 ms: %s)\n",
                std::string(largest->key).c_str(), largest->size, median(times), total / kServes, worst,
                verdict(served_all, worst < 5).c_str());
    // Xvfb is stopped and reaped only after every row has printed.
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return ruvo::bench::exit_status();
}

#else
// Without WebKitGTK or the shell headers nothing can be timed, so the benchmark exits with 1.
int main() {
    std::printf("shell bench: needs the desktop build (link ruvo_bench_shell with ruvo_shell); not measured\n");
    return 1;
}
#endif
