#include "site/server_watch.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "support.hpp"

namespace ruvo {
namespace {

using test::TempDir;

constexpr const char* kServing = "Web Server is available at";

// A started `sh -c script` with its output and error on pipes, watched; the
// copies go where the test says.
struct Watched {
    pid_t child = -1;
    std::unique_ptr<ServerWatch> watch;

    Watched(const std::string& script, int copy_output_to, int copy_error_to) {
        Pipe out, err;
        EXPECT_TRUE(open_pipe(out).ok());
        EXPECT_TRUE(open_pipe(err).ok());
        const std::vector<std::string> arguments = {"-c", script};
        ChildSetup setup;
        setup.program = "/bin/sh";
        setup.arguments = &arguments;
        setup.working_folder = "/";
        setup.output_fd = out.write_end.get();
        setup.error_fd = err.write_end.get();
        setup.own_process_group = true;
        Result<pid_t> started = spawn_child(setup);
        EXPECT_TRUE(started.ok());
        child = started.ok() ? *started : -1;
        out.write_end.reset();
        err.write_end.reset();
        ServerWatchSetup watched;
        watched.child = child;
        watched.output = std::move(out.read_end);
        watched.error = std::move(err.read_end);
        watched.serving_line = kServing;
        watched.copy_output_to = copy_output_to;
        watched.copy_error_to = copy_error_to;
        auto made = ServerWatch::start(std::move(watched));
        EXPECT_TRUE(made.ok());
        if (made.ok()) watch = std::move(*made);
    }
    ~Watched() {
        // The watch owns the server and collects it; without one it is ours.
        if (!watch && child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }

    // Waits, on the news, until `done` holds for the report.
    ServerReport until(const std::function<bool(const ServerReport&)>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        ServerReport report = watch->report();
        while (!done(report) && std::chrono::steady_clock::now() < deadline) {
            pollfd news{watch->news_fd(), POLLIN, 0};
            ::poll(&news, 1, 1000);
            report = watch->report();
        }
        return report;
    }
    ServerReport until_ended() {
        return until([](const ServerReport& report) { return report.end_status.has_value(); });
    }
};

std::string read_all(int fd) {
    std::string text;
    char buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
    return text;
}

TEST(ServerWatch, CopiesBothStreamsThroughAndReportsTheLinesServingAndEnd) {
    TempDir dir;
    const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const int err = ::open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    ASSERT_GE(err, 0);
    ServerReport report;
    {
        // Serving, then a pause, so that the serving is told before the end.
        Watched watched("echo satu; echo dua >&2; echo 'Web Server is available at http://localhost/';"
                        " sleep 0.2; printf 'tanpa akhir baris' >&2; exit 3",
                        out, err);
        const ServerReport serving = watched.until([](const ServerReport& r) { return r.serving; });
        EXPECT_TRUE(serving.serving);
        report = watched.until_ended();
    }
    ::close(out);
    ::close(err);
    EXPECT_TRUE(report.serving);
    EXPECT_EQ(report.end_status, "exit status: 3");
    // The two streams' lines come in the order they are read; a last line
    // without its line feed comes once the server has ended.
    ASSERT_EQ(report.last_lines.size(), 4u);
    EXPECT_EQ(report.last_lines[3], "tanpa akhir baris");
    std::vector<std::string> first(report.last_lines.begin(), report.last_lines.begin() + 3);
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<std::string>{"Web Server is available at http://localhost/", "dua", "satu"}));
    EXPECT_EQ(test::read_file(dir / "out"), "satu\nWeb Server is available at http://localhost/\n");
    EXPECT_EQ(test::read_file(dir / "err"), "dua\ntanpa akhir baris");
}

TEST(ServerWatch, KeepsTheLastFortyLinesAsPlainText) {
    struct Case {
        const char* name;
        std::string script;
        bool serving;
        std::vector<std::string> last;  // the report's last lines, from the end
        size_t count;
    };
    const std::string long_line(10000, 'x');
    const std::vector<Case> cases = {
        {"many lines", "i=0; while [ $i -lt 100 ]; do echo baris $i; i=$((i+1)); done", false,
         {"baris 99", "baris 98"}, 40},
        {"a long line is cut", "printf '%s\\n' " + long_line, false, {std::string(ServerWatch::kLineLimit, 'x')}, 1},
        {"invalid bytes, NUL and carriage return", "printf 'a\\377b\\000c\\r\\n'", false, {"a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c"},
         1},
        {"the serving words inside a line", "echo 'kata: Web Server is available at x'", false, {}, 1},
        {"the serving words with a carriage return", "printf 'Web Server is available at x\\r\\n'", true,
         {"Web Server is available at x"}, 1},
        {"nothing written", "exit 0", false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watched watched(c.script, -1, -1);
        const ServerReport report = watched.until_ended();
        ASSERT_TRUE(report.end_status.has_value());
        EXPECT_EQ(report.serving, c.serving);
        ASSERT_EQ(report.last_lines.size(), c.count);
        for (size_t i = 0; i < c.last.size(); ++i) EXPECT_EQ(report.last_lines[c.count - 1 - i], c.last[i]);
    }
}

TEST(ServerWatch, TellsHowTheServerEnded) {
    {
        Watched watched("exit 255", -1, -1);
        EXPECT_EQ(watched.until_ended().end_status, "exit status: 255");
    }
    {
        Watched watched("kill -9 $$", -1, -1);
        EXPECT_EQ(watched.until_ended().end_status, "signal: 9 (SIGKILL)");
    }
}

// Our own output closed or never read: the server is still watched to its end,
// the program is not killed by SIGPIPE, and ending the watch does not wait.
TEST(ServerWatch, AClosedOrFullOutputOfOursHoldsNothingUp) {
    TempDir dir;
    const std::string gate = dir / "gate";
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    {
        SCOPED_TRACE("closed before the server writes");
        Pipe ours;
        ASSERT_TRUE(open_pipe(ours).ok());
        Watched watched("read go < " + gate + "; echo 'Web Server is available at'; echo lagi; exit 4",
                        ours.write_end.get(), ours.write_end.get());
        ours.read_end.reset();
        test::write_file(gate, "go\n");
        const ServerReport report = watched.until_ended();
        EXPECT_TRUE(report.serving);
        EXPECT_EQ(report.end_status, "exit status: 4");
        EXPECT_EQ(report.last_lines, (std::vector<std::string>{"Web Server is available at", "lagi"}));
    }
    {
        SCOPED_TRACE("closed before the watch starts");
        Pipe ours;
        ASSERT_TRUE(open_pipe(ours).ok());
        ours.read_end.reset();
        Watched watched("echo satu; exit 5", ours.write_end.get(), ours.write_end.get());
        EXPECT_EQ(watched.until_ended().end_status, "exit status: 5");
    }
    {
        SCOPED_TRACE("full, never read");
        Pipe ours;
        ASSERT_TRUE(open_pipe(ours).ok());
        // Far more than the pipe and the held-back part together hold.
        Watched watched("head -c 1000000 /dev/zero | tr '\\0' 'a'; echo; echo 'Web Server is available at'; exec sleep 600",
                        ours.write_end.get(), ours.write_end.get());
        EXPECT_TRUE(watched.until([](const ServerReport& r) { return r.serving; }).serving);
        ::kill(watched.child, SIGKILL);
        const ServerReport report = watched.until_ended();
        EXPECT_EQ(report.end_status, "signal: 9 (SIGKILL)");
        watched.watch.reset();
        ours.write_end.reset();
        // What came through is the start of what the server wrote, nothing mixed up.
        const std::string output = read_all(ours.read_end.get());
        EXPECT_GT(output.size(), 0u);
        EXPECT_LT(output.size(), 1000000u);
        EXPECT_EQ(output, std::string(output.size(), 'a'));
    }
}

TEST(ServerWatch, AServerThatEndedIsReportedWhateverItLeftHoldingItsStreams) {
    TempDir dir;
    const std::string pids = dir / "pids";
    ServerReport report;
    {
        // One left in its process group, one in a session of its own, both
        // holding the server's output and error.
        Watched watched("sleep 150 & echo $! > " + pids + "; setsid sh -c 'echo $$ >> \"$0\"; exec sleep 150' " + pids +
                            " & while [ $(wc -l < " + pids + ") -lt 2 ]; do sleep 0.01; done;"
                            " echo 'Web Server is available at x'; printf 'terakhir' >&2; exit 6",
                        -1, -1);
        report = watched.until_ended();
        // Ending the watch waits for none of them.
    }
    const std::string text = test::read_file(pids);
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        ::kill(std::stoi(text.substr(at, end - at)), SIGKILL);
    }
    EXPECT_EQ(report.end_status, "exit status: 6");
    EXPECT_TRUE(report.serving);
    std::vector<std::string> lines = report.last_lines;
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"Web Server is available at x", "terakhir"}));
}

TEST(ServerWatch, EndingTheWatchPassesOnWhatWasWritten) {
    TempDir dir;
    const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    {
        Watched watched("i=0; while [ $i -lt 2000 ]; do echo baris $i; i=$((i+1)); done", out, -1);
        EXPECT_EQ(watched.until_ended().end_status, "exit status: 0");
    }
    ::close(out);
    const std::string text = test::read_file(dir / "out");
    EXPECT_EQ(text.substr(0, 8), "baris 0\n");
    EXPECT_EQ(text.substr(text.size() - 11), "baris 1999\n");
}

// The watch is the server's one owner: ending it ends the server's whole group
// and collects the server, once, and an end by its owner is not the server's own.
TEST(ServerWatch, EndingItEndsAndCollectsTheServerOnce) {
    TempDir dir;
    const std::string started = dir / "started";
    Watched watched("sleep 600 & echo $! > " + started + ".part && mv " + started + ".part " + started +
                        "; exec sleep 600",
                    -1, -1);
    std::string grandchild;
    for (int waits = 0; waits < 3000 && grandchild.empty(); ++waits) {
        grandchild = test::read_file(started);
        if (grandchild.empty()) ::usleep(10000);
    }
    ASSERT_FALSE(grandchild.empty());
    ASSERT_EQ(watched.watch->running_child(), watched.child);
    EXPECT_TRUE(watched.watch->end().ok());
    EXPECT_EQ(watched.watch->running_child(), std::nullopt);
    EXPECT_TRUE(watched.watch->end().ok());  // once
    errno = 0;
    EXPECT_EQ(::waitpid(watched.child, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);  // collected
    EXPECT_TRUE(test::wait_until_gone(std::stoi(grandchild)));
    EXPECT_EQ(watched.watch->report().end_status, std::nullopt);
}

}  // namespace
}  // namespace ruvo
