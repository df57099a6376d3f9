#include "support/runner.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/os_error.hpp"
#include "support.hpp"

namespace ruvo {
namespace {

using test::ScopedEnv;
using test::TempDir;

Result<std::string> shell(const std::string& script, std::string_view folder = "/") {
    return run_command("sh", {"-c", script}, folder);
}

struct Case {
    const char* name;
    std::string script;
    bool ok;
    std::string text;
};

TEST(RunCommand, AnswersBothStreamsOrTheFailureText) {
    const std::vector<Case> cases = {
        {"silent", "true", true, "\n"},
        {"one line out", "echo hello", true, "hello\n\n"},
        {"both streams", "printf A; printf B >&2", true, "A\nB"},
        {"error first", "printf B >&2; printf A", true, "A\nB"},
        {"report with code 0", "echo fine; echo warning >&2", true, "fine\n\nwarning\n"},
        {"exit 1", "echo out; echo bad >&2; exit 1", false, "Command 'sh' : exit status: 1\nStderr: bad\n"},
        {"exit 255", "echo out; printf E >&2; exit 255", false, "Command 'sh' : exit status: 255\nStderr: E"},
        {"exit 2 silent", "exit 2", false, "Command 'sh' : exit status: 2\nStderr: "},
        {"killed", "printf E >&2; kill -9 $$", false, "Command 'sh' : signal: 9 (SIGKILL)\nStderr: E"},
        {"terminated", "kill -TERM $$", false, "Command 'sh' : signal: 15 (SIGTERM)\nStderr: "},
        {"hangup", "kill -HUP $$", false, "Command 'sh' : signal: 1 (SIGHUP)\nStderr: "},
        {"system call", "kill -SYS $$", false, "Command 'sh' : signal: 31 (SIGSYS)\nStderr: "},
        {"above 31 has no name", "kill -40 $$", false, "Command 'sh' : signal: 40\nStderr: "},
        {"invalid utf-8", "printf 'a\\377b\\342\\202c \\303\\251'", true, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c \xC3\xA9\n"},
        {"invalid on error stream", "printf '\\200' >&2; exit 3", false,
         "Command 'sh' : exit status: 3\nStderr: \xEF\xBF\xBD"},
    };
    TempDir folder;
    // Signals that may dump core must not leave files or depend on the limit here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<std::string> outcome = shell("ulimit -c 0; " + c.script, folder.path());
        ASSERT_EQ(outcome.ok(), c.ok) << (outcome.ok() ? outcome.value() : outcome.error());
        EXPECT_EQ(outcome.ok() ? outcome.value() : outcome.error(), c.text);
    }
}

TEST(RunCommand, PassesArgumentsUnchangedWithoutAShell) {
    Result<std::string> outcome =
        run_command("sh", {"-c", "printf '%s|' \"$@\"", "zero", "a b", "", "*", "$HOME", "-x", "--", "é\t"}, "/");
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(*outcome, "a b||*|$HOME|-x|--|é\t|\n");
}

TEST(RunCommand, GivesTheProgramItsNameAsFirstArgument) {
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

TEST(RunCommand, RunsInTheFolderWithTheEnvironmentUnchanged) {
    TempDir dir;
    ScopedEnv probe("RUVO_RUNNER_PROBE", "value with spaces");
    Result<std::string> outcome = shell("pwd; printf %s \"$RUVO_RUNNER_PROBE\"", dir.path());
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    char resolved[4096];
    ASSERT_NE(::realpath(dir.path().c_str(), resolved), nullptr);
    EXPECT_EQ(*outcome, std::string(resolved) + "\nvalue with spaces\n");
}

TEST(RunCommand, ReadsBothLargeStreamsTogether) {
    // The error stream is filled first: a reader that waited for the end of the
    // output stream first would never finish.
    constexpr int kBytes = 3 * 1024 * 1024;
    const std::string script = "head -c " + std::to_string(kBytes) + " /dev/zero | tr '\\0' e >&2; head -c " +
                               std::to_string(kBytes) + " /dev/zero | tr '\\0' o";
    Result<std::string> outcome = shell(script);
    ASSERT_TRUE(outcome.ok()) << outcome.error().substr(0, 200);
    ASSERT_EQ(outcome->size(), 2u * kBytes + 1);
    EXPECT_EQ(outcome->find_first_not_of('o'), size_t(kBytes));
    EXPECT_EQ((*outcome)[kBytes], '\n');
    EXPECT_EQ(outcome->find_first_not_of('e', kBytes + 1), std::string::npos);
}

TEST(RunCommand, ReadsEndOfInputAtOnce) {
    Result<std::string> outcome = shell("cat; if read line; then echo got; else echo eof; fi");
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(*outcome, "eof\n\n");
}

TEST(RunCommand, StartsTheChildWithoutAControllingTerminal) {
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

TEST(RunCommand, KeepsOurOtherDescriptorsFromTheChild) {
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

TEST(RunCommand, ReportsACoreDumpWhereTheSystemMakesOne) {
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

TEST(RunCommand, StartFailuresNameTheProgramAndTheReason) {
    TempDir dir;
    test::write_file(dir / "plain", "not a folder");
    test::write_file(dir / "not-executable", "#!/bin/sh\n");
    const std::string enoent = os_error_text(2);
    struct StartCase {
        const char* name;
        std::string program;
        std::vector<std::string> arguments;
        std::string folder;
        std::string text;
    };
    const std::vector<StartCase> cases = {
        {"missing program", "ruvo-no-such-program", {}, "/", "Fail run command 'ruvo-no-such-program': " + enoent},
        {"missing folder", "sh", {"-c", "true"}, dir / "gone", "Fail run command 'sh': " + enoent},
        {"empty folder text", "sh", {"-c", "true"}, "", "Fail run command 'sh': " + enoent},
        {"folder is a file", "sh", {"-c", "true"}, dir / "plain", "Fail run command 'sh': " + os_error_text(20)},
        {"not executable", dir / "not-executable", {}, "/",
         "Fail run command '" + dir / "not-executable" + "': " + os_error_text(13)},
        {"nul in argument", "sh", {"-c", std::string("echo a\0b", 8)}, "/",
         "Fail run command 'sh': nul byte found in provided data"},
        {"nul in folder", "sh", {"-c", "true"}, std::string("/tmp\0x", 6),
         "Fail run command 'sh': nul byte found in provided data"},
        {"nul in program", std::string("s\0h", 3), {}, "/",
         "Fail run command '" + std::string("s\0h", 3) + "': nul byte found in provided data"},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        Result<std::string> outcome = run_command(c.program, c.arguments, c.folder);
        ASSERT_FALSE(outcome.ok()) << outcome.value();
        EXPECT_EQ(outcome.error(), c.text);
    }
}

TEST(RunCommand, NulInAnArgumentStartsNothing) {
    TempDir dir;
    const std::string marker = dir / "started";
    Result<std::string> outcome = run_command("sh", {"-c", "touch " + marker, std::string("x\0y", 3)}, "/");
    ASSERT_FALSE(outcome.ok());
    EXPECT_NE(::access(marker.c_str(), F_OK), 0);
}

TEST(RunCommand, UsesTheDefaultSearchListWhenPathIsUnset) {
    ScopedEnv env("PATH", nullptr);
    Result<std::string> outcome = run_command("sh", {"-c", "echo ok"}, "/");
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(*outcome, "ok\n\n");
}

// Waits until every process the file names, one a line, is gone.
bool all_gone(const std::string& pid_file) {
    const std::string text = test::read_file(pid_file);
    bool any = false;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        if (!test::wait_until_gone(std::stoi(text.substr(at, end - at)))) return false;
        any = true;
    }
    return any;
}

TEST(RunCommand, AProgramThatNeverEndsIsEndedAtTheBoundWithEverythingItStarted) {
    ScopedRunBounds shortened({std::chrono::seconds(1), std::chrono::seconds(60)});
    struct BoundCase {
        const char* name;
        std::string script;  // writes the ids of all it started to $1, one a line
        std::string text;
    };
    const std::string ended = "Command 'sh' : dihentikan, belum selesai setelah 1 detik\nStderr: ";
    const std::vector<BoundCase> cases = {
        {"runs on with children", "sleep 1000 & echo $! > \"$1\"; (trap '' TERM; exec sleep 1000) & echo $! >> \"$1\";"
         " echo $$ >> \"$1\"; printf 'mulai' >&2; sleep 1000", ended + "mulai"},
        {"closes its streams and runs on", "echo $$ > \"$1\"; printf 'tutup' >&2; exec >/dev/null 2>&1; sleep 1000",
         ended + "tutup"},
        {"leaves a child holding its streams", "sleep 1000 & echo $! > \"$1\"; exit 0", ended},
        {"ignores SIGTERM", "trap '' TERM; echo $$ > \"$1\"; while :; do sleep 1; done", ended},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string pids = dir / "pids";
        Result<std::string> outcome = run_command("sh", {"-c", c.script, "sh", pids}, dir.path());
        ASSERT_FALSE(outcome.ok()) << outcome.value();
        EXPECT_EQ(outcome.error(), c.text);
        EXPECT_TRUE(all_gone(pids)) << test::read_file(pids);
    }
}

TEST(RunCommand, SilenceEndsOnlyARunThatAsksForIt) {
    ScopedRunBounds shortened({std::chrono::seconds(60), std::chrono::seconds(2)});
    // Silent past the bound, after a word of its own.
    Result<std::string> silent = run_command("sh", {"-c", "printf 'halo' >&2; exec sleep 1000"}, "/", Silence::Ends);
    ASSERT_FALSE(silent.ok()) << silent.value();
    EXPECT_EQ(silent.error(), "Command 'sh' : dihentikan, tidak ada kabar selama 2 detik\nStderr: halo");

    // Twice the bound in all, never silent for long: a word on either stream counts.
    Result<std::string> talking = run_command(
        "sh", {"-c", "for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do printf o; printf e >&2; sleep 0.2; done"},
        "/", Silence::Ends);
    ASSERT_TRUE(talking.ok()) << talking.error();
    EXPECT_EQ(*talking, std::string(20, 'o') + "\n" + std::string(20, 'e'));

    // A run that does not ask for it may stay silent past the bound.
    Result<std::string> waits = run_command("sh", {"-c", "sleep 3; echo selesai"}, "/");
    ASSERT_TRUE(waits.ok()) << waits.error();
    EXPECT_EQ(*waits, "selesai\n\n");
}

TEST(RunCommand, BoundsAreTheRunnersOwnUnlessShortenedHere) {
    EXPECT_EQ(run_bounds().overall, std::chrono::minutes(10));
    EXPECT_EQ(run_bounds().silence, std::chrono::seconds(60));
    {
        ScopedRunBounds outer({std::chrono::seconds(5), std::chrono::seconds(3)});
        {
            ScopedRunBounds inner({std::chrono::seconds(2), std::chrono::seconds(1)});
            EXPECT_EQ(run_bounds().overall, std::chrono::seconds(2));
        }
        EXPECT_EQ(run_bounds().silence, std::chrono::seconds(3));
    }
    EXPECT_EQ(run_bounds().overall, kRunBounds.overall);
    EXPECT_EQ(run_bounds().silence, kRunBounds.silence);
}

}  // namespace
}  // namespace ruvo
