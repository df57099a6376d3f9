// Starting a child (its arguments, folder, environment, session and
// descriptors), telling how it ended, and the one way to look at its end, to
// end it with its process group and to collect it. The starts are seen through
// the runner, as every command starts its programs.
#include "support/child_process.hpp"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support.hpp"
#include "support/os_error.hpp"
#include "support/runner.hpp"

namespace ruvo {
namespace {

using test::ScopedEnv;
using test::TempDir;

Result<std::string> shell(const std::string& script, std::string_view folder = "/") {
    return run_command("sh", {"-c", script}, folder);
}

TEST(ChildProcess, PassesArgumentsUnchangedWithoutAShell) {
    Result<std::string> outcome =
        run_command("sh", {"-c", "printf '%s|' \"$@\"", "zero", "a b", "", "*", "$HOME", "-x", "--", "é\t"}, "/");
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(*outcome, "a b||*|$HOME|-x|--|é\t|\n");
}

TEST(ChildProcess, GivesTheProgramItsNameAsFirstArgument) {
    TempDir dir;
    test::write_file(dir / "ruvo-probe", "#!/bin/sh\nprintf '%s' \"$0\"\n");
    ASSERT_EQ(::chmod((dir / "ruvo-probe").c_str(), 0755), 0);
    const std::string path = dir.path() + ":/usr/bin:/bin";
    ScopedEnv env("PATH", path.c_str());
    Result<std::string> outcome = run_command("ruvo-probe", {}, "/");
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    // The script's $0 is the file the search found.
    EXPECT_EQ(*outcome, dir / "ruvo-probe" + "\n");
}

TEST(ChildProcess, RunsInTheFolderWithTheEnvironmentUnchanged) {
    TempDir dir;
    ScopedEnv probe("RUVO_RUNNER_PROBE", "value with spaces");
    Result<std::string> outcome = shell("pwd; printf %s \"$RUVO_RUNNER_PROBE\"", dir.path());
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    char resolved[4096];
    ASSERT_NE(::realpath(dir.path().c_str(), resolved), nullptr);
    EXPECT_EQ(*outcome, std::string(resolved) + "\nvalue with spaces\n");
}

TEST(ChildProcess, StartsTheChildWithoutAControllingTerminal) {
    // A session of its own: the shell leads it, and /dev/tty cannot be opened.
    Result<std::string> outcome =
        shell("echo $$; cut -d' ' -f6 /proc/$$/stat; if (exec 3</dev/tty) 2>/dev/null; then echo tty; else echo none; fi");
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    const std::string& text = *outcome;
    const size_t first = text.find('\n');
    const size_t second = text.find('\n', first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(text.substr(0, first), text.substr(first + 1, second - first - 1));
    EXPECT_EQ(text.substr(second + 1), "none\n\n");
}

TEST(ChildProcess, KeepsOurOtherDescriptorsFromTheChild) {
    TempDir dir;
    const std::string file = dir / "held";
    test::write_file(file, "x");
    const int fd = ::open(file.c_str(), O_RDONLY);  // deliberately without close-on-exec
    ASSERT_GE(fd, 0);
    Result<std::string> outcome = shell("ls /proc/self/fd/ | wc -l | tr -d ' '; test -e /proc/self/fd/" +
                                        std::to_string(fd) + " && echo leaked || echo closed");
    ::close(fd);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_NE(outcome->find("closed"), std::string::npos) << *outcome;
}

TEST(ChildProcess, ReportsACoreDumpWhereTheSystemMakesOne) {
    TempDir dir;
    const std::string script = "ulimit -c unlimited 2>/dev/null; kill -SEGV $$";
    // What the system does with this very child, seen without the runner.
    int reference = 0;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::chdir(dir.path().c_str()) != 0) _exit(127);
        ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_EQ(::waitpid(child, &reference, 0), child);
    ASSERT_TRUE(WIFSIGNALED(reference));
    Result<std::string> outcome = shell(script, dir.path());
    ASSERT_FALSE(outcome.ok());
    const std::string expected = std::string("Command 'sh' : signal: 11 (SIGSEGV)") +
                                 (WCOREDUMP(reference) ? " (core dumped)" : "") + "\nStderr: ";
    EXPECT_EQ(outcome.error(), expected);
    if (!WCOREDUMP(reference)) GTEST_SKIP() << "this system writes no core dumps";
}

TEST(ChildProcess, NulInAnArgumentStartsNothing) {
    TempDir dir;
    const std::string marker = dir / "started";
    Result<std::string> outcome = run_command("sh", {"-c", "touch " + marker, std::string("x\0y", 3)}, "/");
    ASSERT_FALSE(outcome.ok());
    EXPECT_NE(::access(marker.c_str(), F_OK), 0);
}

TEST(ChildProcess, UsesTheDefaultSearchListWhenPathIsUnset) {
    ScopedEnv env("PATH", nullptr);
    Result<std::string> outcome = run_command("sh", {"-c", "echo ok"}, "/");
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(*outcome, "ok\n\n");
}

// A child of its own process group running `script`, with its output on a pipe.
PipedChild start_group(const std::string& script) {
    static std::vector<std::string> arguments;
    arguments = {"-c", script};
    ChildSetup setup;
    setup.program = "sh";
    setup.arguments = &arguments;
    setup.working_folder = "/";
    setup.own_process_group = true;
    Result<PipedChild> started = spawn_piped_child(setup);
    EXPECT_TRUE(started.ok()) << started.error();
    return started ? std::move(*started) : PipedChild{};
}

// The first line the child writes, up to a generous bound.
std::string first_line(const OwnedFd& output) {
    std::string line;
    char c;
    pollfd ready{output.get(), POLLIN, 0};
    while (::poll(&ready, 1, 30000) > 0 && ::read(output.get(), &c, 1) == 1 && c != '\n') line += c;
    return line;
}

// Waits, within a generous bound, until the child has ended, seen as
// look_at_child sees it.
ChildLook look_once_ended(pid_t child, int child_fd) {
    for (int tries = 0; tries < 3000; ++tries) {
        const ChildLook look = look_at_child(child, child_fd);
        if (look.state != ChildLook::Running) return look;
        pollfd ended{child_fd, POLLIN, 0};
        ::poll(&ended, child_fd >= 0 ? 1 : 0, 10);
    }
    return look_at_child(child, child_fd);
}

// A child's end is seen, through its process descriptor or by its id, without
// collecting it: it stays ended, with the status waitpid then gives, until it
// is reaped once; after that it is collected.
TEST(ChildProcess, ItsEndIsSeenWithoutCollectingItUntilItIsReaped) {
    TempDir dir;
    for (const bool by_descriptor : {true, false}) {
        SCOPED_TRACE(by_descriptor ? "by descriptor" : "by id");
        const std::string go = dir / (by_descriptor ? "go-descriptor" : "go-id");
        PipedChild child = start_group("until [ -e '" + go + "' ]; do sleep 0.01; done; exit 3");
        ASSERT_GT(child.pid, 0);
        const OwnedFd child_fd = by_descriptor ? open_child_descriptor(child.pid) : OwnedFd();
        if (by_descriptor && child_fd.get() < 0) GTEST_SKIP() << "this system has no process descriptors";
        EXPECT_EQ(look_at_child(child.pid, child_fd.get()).state, ChildLook::Running);
        test::write_file(go, "");
        const ChildLook ended = look_once_ended(child.pid, child_fd.get());
        ASSERT_EQ(ended.state, ChildLook::Ended);
        EXPECT_EQ(wait_status_text(ended.wait_status), "exit status: 3");
        EXPECT_EQ(look_at_child(child.pid, child_fd.get()).state, ChildLook::Ended) << "looking collects nothing";
        const Result<int> reaped = reap_child(child.pid);
        ASSERT_TRUE(reaped.ok()) << reaped.error();
        EXPECT_EQ(*reaped, ended.wait_status);
        EXPECT_EQ(look_at_child(child.pid, child_fd.get()).state, ChildLook::Collected);
        EXPECT_FALSE(reap_child(child.pid).ok()) << "a child is reaped once";
    }
}

// Ending a group ends the child and everything it started: at once without a
// grace, on SIGTERM where the child takes it within the grace (and may do what
// it must before it ends), and by SIGKILL where it ignores SIGTERM until the
// grace is over. Without a descriptor the child's end is looked for as often
// as kEndCheckMilliseconds says, so the grace is never waited out for a child
// that has ended.
TEST(ChildProcess, EndingItsGroupTakesEverythingItStarted) {
    using std::chrono::milliseconds;
    struct Case {
        const char* name;
        std::string script;
        milliseconds grace;
        bool by_descriptor;
        const char* ended;
    };
    const milliseconds long_grace = std::chrono::minutes(2);
    const Case cases[] = {
        {"no grace", "sleep 600 & echo $!; wait", milliseconds(0), true, "signal: 9 (SIGKILL)"},
        {"takes the SIGTERM", "sleep 600 & echo $!; wait", long_grace, true, "signal: 15 (SIGTERM)"},
        {"takes the SIGTERM, no descriptor", "sleep 600 & echo $!; wait", long_grace, false, "signal: 15 (SIGTERM)"},
        {"cleans up on the SIGTERM", "trap 'sleep 0.2; exit 0' TERM; sleep 600 & echo $!; wait", long_grace, true,
         "exit status: 0"},
        {"ignores the SIGTERM", "trap '' TERM; sleep 600 & echo $!; while :; do wait; done", milliseconds(200), true,
         "signal: 9 (SIGKILL)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipedChild child = start_group(c.script);
        ASSERT_GT(child.pid, 0);
        const std::string started = first_line(child.output);
        ASSERT_FALSE(started.empty());
        const OwnedFd child_fd = c.by_descriptor ? open_child_descriptor(child.pid) : OwnedFd();
        const auto before = std::chrono::steady_clock::now();
        const Status ended = end_group(child.pid, child_fd.get(), c.grace);
        EXPECT_TRUE(ended.ok()) << ended.error();
        if (c.grace == long_grace) EXPECT_LT(std::chrono::steady_clock::now() - before, c.grace / 2) << "the grace was waited out";
        const Result<int> reaped = reap_child(child.pid);
        ASSERT_TRUE(reaped.ok()) << reaped.error();
        EXPECT_EQ(wait_status_text(*reaped), c.ended);
        EXPECT_TRUE(test::wait_until_gone(std::stoi(started))) << "what it started outlived it";
    }
}

// A wait until a moment is a poll timeout in milliseconds: none for a moment
// past, and a bound one for a moment too far for poll to take.
TEST(ChildProcess, PollTimeoutsAreClampedToWhatPollTakes) {
    const auto now = std::chrono::steady_clock::now();
    EXPECT_EQ(poll_timeout_until(now - std::chrono::hours(1)), 0);
    EXPECT_EQ(poll_timeout_until(now + std::chrono::hours(24 * 365 * 100)), 1 << 30);
    const int soon = poll_timeout_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(1500));
    EXPECT_GT(soon, 1000);
    EXPECT_LE(soon, 1500);
}

// kill_and_reap ends the group and collects the child; a group that is no
// longer there answers why the kill failed.
TEST(ChildProcess, KillAndReapCollectsTheChildOrSaysWhyNot) {
    PipedChild child = start_group("sleep 600 & echo $!; wait");
    ASSERT_GT(child.pid, 0);
    const std::string started = first_line(child.output);
    ASSERT_FALSE(started.empty());
    const Status stopped = kill_and_reap(child.pid);
    EXPECT_TRUE(stopped.ok()) << stopped.error();
    EXPECT_EQ(look_at_child(child.pid).state, ChildLook::Collected);
    EXPECT_TRUE(test::wait_until_gone(std::stoi(started)));

    PipedChild alone = start_group("exit 0");
    ASSERT_GT(alone.pid, 0);
    ASSERT_TRUE(reap_child(alone.pid).ok());
    const Status refused = kill_and_reap(alone.pid);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), os_error_text(ESRCH));
}

}  // namespace
}  // namespace ruvo
