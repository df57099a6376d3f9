/*
 * Tests hugo_live by putting a shell-script hugo first on PATH and a RecordingHandle in place of
 * the window side. The script writes its process id, working folder and arguments into a FIFO.
 * RecordingHandle reads that report inside create_window, so each test knows the server's pid
 * before hugo_live returns. The tests then feed window events to the stored handler, capture what
 * it prints, and use waitpid to check whether the server was collected.
 */
#include "site/hugo_live.hpp"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/os_error.hpp"
#include "support/site_layout.hpp"
#include "support.hpp"

namespace ruvo {
namespace {

using test::ScopedEnv;
using test::TempDir;

// The URL the window request must carry, and the address the fake server echoes in its serving
// line.
const std::string kAddress = "http://localhost:" + std::to_string(kPreviewPort) + "/";

// A hugo that tells, through a FIFO, its process id, folder and arguments, runs
// `then` and either keeps serving (sleeps) or ends at once.
class FakeHugo {
public:
    // PATH resolves "hugo" to the script while keeping /usr/bin and /bin for sh, sleep and mv.
    // path_ is declared before env_, so the string exists before ScopedEnv is handed its c_str.
    explicit FakeHugo(bool keeps_running, const std::string& then = "")
        : path_(bin_.path() + ":/usr/bin:/bin"), env_("PATH", path_.c_str()) {
        fifo_ = bin_ / "report";
        // A FIFO makes both sides wait: the script's echo blocks until a reader opens it, and
        // report() blocks until the line is written.
        if (::mkfifo(fifo_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
        // `then` runs after the report. `exec sleep` replaces the shell, so the reported $$ stays
        // the pid of the running server.
        test::write_file(bin_ / "hugo", "#!/bin/sh\necho \"$$ $PWD $*\" > " + fifo_ + "\n" + then +
                                            (keeps_running ? "exec sleep 600\n" : "exit 0\n"));
        ::chmod((bin_ / "hugo").c_str(), 0755);
    }
    // Blocks until the started program has reported.
    std::string report() const { return test::read_file(fifo_); }

private:
    // Fields are destroyed in reverse order, so env_ puts PATH back before path_ and the folder go
    // away.
    TempDir bin_;
    std::string path_;
    ScopedEnv env_;
    std::string fifo_;
};

// Stands in for the window side: it records each request, can refuse with a given text, and keeps
// the event handler for the test to call.
class RecordingHandle final : public AppHandle {
public:
    bool window_open = false;
    std::optional<std::string> refuse_with;
    const FakeHugo* hugo = nullptr;
    std::vector<WindowRequest> requests;
    std::function<void(WindowEvent)> handler;
    std::string child_report;

    // Only the "hugo-live" label counts as open, and only when a test sets window_open.
    bool window_exists(std::string_view label) const override { return window_open && label == "hugo-live"; }
    Status create_window(const WindowRequest& request, std::function<void(WindowEvent)> on_event) override {
        requests.push_back(request);
        // The server is running by now; learn who it is before answering.
        if (hugo) child_report = hugo->report();
        if (refuse_with) return fail(*refuse_with);
        handler = std::move(on_event);
        return success();
    }
};

// std::stol reads the leading digits and stops at the space, so "4321 /tmp/s serve ..." gives
// 4321.
pid_t pid_of(const std::string& report) { return static_cast<pid_t>(std::stol(report)); }

bool still_ours(pid_t pid) {
    int status;
    // WNOHANG returns 0 only for a child of ours that is still running and uncollected.
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

bool reaped(pid_t pid) {
    int status;
    // ECHILD means this process has no such child any more, so something has already waited for
    // it.
    return ::waitpid(pid, &status, WNOHANG) == -1 && errno == ECHILD;
}

std::string stop_lines(pid_t pid) {
    // Everything a successful stop prints, and the handler prints it only once per server.
    return "Window ditutup. Menghentikan Hugo (PID: " + std::to_string(pid) + ")...\nHugo berhasil dihentikan.\n";
}

// A site folder and the window side that records what it is asked, with a fake
// hugo on the path once a test asks for one.
class HugoLive : public testing::Test {
protected:
    void use_hugo(bool keeps_running, const std::string& then = "") {
        // The optional leaves PATH untouched in tests that never ask for a fake hugo. The pointer
        // makes create_window wait for the report.
        hugo.emplace(keeps_running, then);
        app.hugo = &*hugo;
    }

    // Starts the preview, which must succeed, and names its server.
    pid_t start() {
        const Status started = hugo_live(app, site.path());
        EXPECT_TRUE(started.ok()) << started.error();
        // Gives -1 when no fake hugo was in use, since there is then no report.
        return app.child_report.empty() ? -1 : pid_of(app.child_report);
    }

    // What the program prints on one window event.
    std::string printed_on(WindowEvent event) {
        testing::internal::CaptureStdout();
        app.handler(event);
        return testing::internal::GetCapturedStdout();
    }

    std::optional<FakeHugo> hugo;
    TempDir site;
    RecordingHandle app;
};

// The window gets the fixed label, title, address and size, and the server reports the expected
// folder and arguments.
TEST_F(HugoLive, OpensThePreviewAndStopsTheServerOnTheFirstClose) {
    use_hugo(true);
    Status started = hugo_live(app, site.path());
    ASSERT_TRUE(started.ok()) << started.error();
    ASSERT_EQ(app.requests.size(), 1u);
    const WindowRequest& request = app.requests[0];
    EXPECT_EQ(request.label, "hugo-live");
    EXPECT_EQ(request.title, "Hugo Live");
    EXPECT_EQ(request.url, kAddress);
    EXPECT_EQ(request.width, 1366);
    EXPECT_EQ(request.height, 768);

    const pid_t pid = pid_of(app.child_report);
    // The script's $PWD is the canonical site folder, and its arguments are "serve --port" with
    // the preview port.
    EXPECT_EQ(app.child_report, std::to_string(pid) + " " + std::filesystem::canonical(site.path()).string() +
                                    " serve --port " + std::to_string(kPreviewPort) + "\n");
    ASSERT_TRUE(request.server.has_value());
    EXPECT_EQ(request.server->waiting_text, "Menunggu hugo serve ...");
    ASSERT_TRUE(app.handler);

    // Any other event prints nothing and leaves the server running.
    EXPECT_EQ(printed_on(WindowEvent::Other), "");
    EXPECT_TRUE(still_ours(pid));

    testing::internal::CaptureStdout();
    app.handler(WindowEvent::CloseRequested);
    app.handler(WindowEvent::Destroyed);
    app.handler(WindowEvent::CloseRequested);
    // Close, destroy, then close again print the stop lines exactly once.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), stop_lines(pid));
    EXPECT_TRUE(reaped(pid));
}

TEST_F(HugoLive, ADestroyedWindowAloneStopsTheServer) {
    use_hugo(true);
    const pid_t pid = start();
    // Stops here if start() already recorded a failure, since the pid may then be -1.
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(printed_on(WindowEvent::Destroyed), stop_lines(pid));
    EXPECT_TRUE(reaped(pid));
}

TEST_F(HugoLive, AServerThatEndedByItselfIsStillCollected) {
    use_hugo(false);
    const pid_t pid = start();
    ASSERT_FALSE(HasFailure());
    siginfo_t info{};
    // WNOWAIT waits for the exit but leaves the zombie, so the handler still has a process to
    // collect.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);  // ended, not yet reaped
    EXPECT_EQ(printed_on(WindowEvent::CloseRequested), stop_lines(pid));
    EXPECT_TRUE(reaped(pid));
}

TEST_F(HugoLive, AFailedKillIsReportedOnStandardError) {
    use_hugo(false);
    const pid_t pid = start();
    ASSERT_FALSE(HasFailure());
    int status;
    // The test collects the server itself, so the handler's kill finds no process and fails with
    // ESRCH.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);  // gone before the window closes
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    app.handler(WindowEvent::CloseRequested);
    app.handler(WindowEvent::Destroyed);
    // Only the first stop line reaches stdout, and the later Destroyed event prints nothing more.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Gagal kill process: " + os_error_text(ESRCH) + "\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Window ditutup. Menghentikan Hugo (PID: " + std::to_string(pid) + ")...\n");
}

// The server leads a process group of its own, and closing the preview ends all
// of it: a server that started a process of its own leaves nothing behind.
TEST_F(HugoLive, ClosingThePreviewEndsEverythingTheServerStarted) {
    TempDir marks;
    const std::string started = marks / "started";
    // The pid goes into a .part file and is then renamed, so the polling loop never reads a
    // half-written number.
    use_hugo(true, "sleep 600 & echo $! > " + started + ".part && mv " + started + ".part " + started + "\n");
    const pid_t pid = start();
    ASSERT_FALSE(HasFailure());

    const std::string stat = test::read_file("/proc/" + std::to_string(pid) + "/stat");
    // The command name in parentheses may hold spaces, so parsing starts two characters after the
    // last ')'. It then reads the state, parent pid and process group fields.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state;
    pid_t parent = 0, group = 0;
    fields >> state >> parent >> group;
    EXPECT_EQ(group, pid);
    EXPECT_NE(group, ::getpgrp());

    std::string child;
    // Polls for up to 3000 rounds of 10 ms, which is about 30 seconds, until the background sleep
    // has reported.
    for (int waits = 0; waits < 3000 && child.empty(); ++waits) {
        child = test::read_file(started);
        if (child.empty()) ::usleep(10000);
    }
    ASSERT_FALSE(child.empty()) << "the server started nothing";
    EXPECT_EQ(printed_on(WindowEvent::CloseRequested), stop_lines(pid));
    EXPECT_TRUE(reaped(pid));
    // The background sleep is gone as well, so the whole group was ended, not just the leader.
    EXPECT_TRUE(test::wait_until_gone(std::stoi(child)));
}

TEST_F(HugoLive, EachPreviewHasItsOwnServer) {
    use_hugo(true);
    std::vector<pid_t> pids;
    for (int round = 0; round < 2; ++round) {
        pids.push_back(start());
        ASSERT_FALSE(HasFailure());
        EXPECT_EQ(printed_on(WindowEvent::CloseRequested), stop_lines(pids.back()));
    }
    // Each round starts a new process, so the two pids differ.
    EXPECT_NE(pids[0], pids[1]);
}

TEST_F(HugoLive, RefusesWhileAPreviewIsOpenAndStartsNothing) {
    TempDir bin;
    // A hugo that would leave a mark if it were started.
    test::write_file(bin / "hugo", "#!/bin/sh\ntouch " + bin / "started" + "\n");
    ::chmod((bin / "hugo").c_str(), 0755);
    const std::string path = bin.path() + ":/usr/bin:/bin";
    ScopedEnv env("PATH", path.c_str());
    // With the window already open, each of the three calls is refused before anything starts. No
    // request is recorded and no mark file appears.
    app.window_open = true;
    for (int call = 0; call < 3; ++call) {
        Status refused = hugo_live(app, bin.path());
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), "Gagal membuka window hugo live: a window with label `hugo-live` already exists");
    }
    EXPECT_TRUE(app.requests.empty());
    EXPECT_NE(::access((bin / "started").c_str(), F_OK), 0);
}

TEST_F(HugoLive, StartFailuresOpenNoWindow) {
    TempDir empty;
    {
        SCOPED_TRACE("hugo missing");
        // An empty PATH finds no hugo, which gives ENOENT.
        ScopedEnv env("PATH", empty.path().c_str());
        Status failed = hugo_live(app, site.path());
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error(), "Gagal menjalankan 'hugo serve': " + os_error_text(ENOENT));
    }
    {
        SCOPED_TRACE("missing root");
        // A missing root folder gives the same ENOENT text.
        Status failed = hugo_live(app, site / "gone");
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error(), "Gagal menjalankan 'hugo serve': " + os_error_text(ENOENT));
    }
    {
        SCOPED_TRACE("nul in root");
        // The explicit length keeps the embedded NUL, so the string is six bytes long.
        Status failed = hugo_live(app, std::string("/tmp\0x", 6));
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error(), "Gagal menjalankan 'hugo serve': nul byte found in provided data");
    }
    EXPECT_TRUE(app.requests.empty());
}

TEST_F(HugoLive, AWindowThatCannotOpenTakesTheServerWithIt) {
    use_hugo(true);
    // When the window is refused, the already started server must be collected before hugo_live
    // returns.
    app.refuse_with = "no display";
    Status failed = hugo_live(app, site.path());
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "Gagal membuka window hugo live: no display");
    EXPECT_TRUE(reaped(pid_of(app.child_report)));
}

// What the window learns of the server: its word that it serves, and how and
// with which last lines it ended by itself.
TEST_F(HugoLive, TheWindowLearnsOfTheServersWordAndEnd) {
    // The script says it serves on stdout, writes an error line on stderr, then exits with status
    // 255.
    use_hugo(false,
             "echo 'Web Server is available at " + kAddress + " (bind address 127.0.0.1)'\n"
             "echo 'Error: <b>rusak</b>' >&2\nexit 255\n");
    ASSERT_TRUE(hugo_live(app, site.path()).ok());
    ASSERT_EQ(app.requests.size(), 1u);
    const ServingChild& server = *app.requests[0].server;
    ServerReport report = server.watch->report();
    // Waits on the news descriptor for up to 30 one-second polls until the watch reports the end.
    for (int waits = 0; waits < 30 && !report.end_status; ++waits) {
        pollfd news{server.watch->news_fd(), POLLIN, 0};
        ::poll(&news, 1, 1000);
        report = server.watch->report();
    }
    EXPECT_TRUE(report.serving);
    // The end text gives the exit status, a blank line, then the last lines, including the markup
    // exactly as written.
    EXPECT_EQ(server.ended_text(report),
              "hugo serve berhenti (exit status: 255).\n\n"
              "Web Server is available at " + kAddress + " (bind address 127.0.0.1)\n"
              "Error: <b>rusak</b>\n");
    // Closing the window still collects the server.
    EXPECT_EQ(printed_on(WindowEvent::CloseRequested), stop_lines(pid_of(app.child_report)));
}

TEST_F(HugoLive, AnswersThroughTheBridge) {
    TempDir empty;
    ScopedEnv env("PATH", empty.path().c_str());
    // Through the bridge, a failure comes back handled but not ok, with the error as a JSON
    // string.
    test::Answer got = test::invoke("hugo_live", "{\"hugoRootPath\":\"/\"}");
    EXPECT_TRUE(got.handled);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.json, test::quoted("Gagal menjalankan 'hugo serve': " + os_error_text(ENOENT)));
    got = test::invoke("hugo_live", "{}");
    // An argument object without hugoRootPath is rejected with the key-missing text.
    EXPECT_EQ(got.json, test::quoted("invalid args `hugoRootPath` for command `hugo_live`: command hugo_live "
                                     "missing required key hugoRootPath"));
}

}  // namespace
}  // namespace ruvo
