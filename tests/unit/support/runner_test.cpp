#include "support/runner.hpp"

#include <fcntl.h>
#include <signal.h>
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

using namespace std::chrono_literals;
using test::TempDir;

// Bounds far beyond what a case takes, with the graces the case sets.
RunBounds bounds(std::chrono::milliseconds overall, std::chrono::milliseconds silence = 10min) {
    RunBounds b{overall, silence};
    b.end_grace = 200ms;
    return b;
}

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
    struct BoundCase {
        const char* name;
        std::string script;  // writes the ids of all it started to $1, one a line
        std::string text;
        bool cleans_up = false;  // writes $1.bersih on SIGTERM
    };
    const std::string ended = "Command 'sh' : dihentikan, belum selesai setelah 0.3 detik\nStderr: ";
    const std::vector<BoundCase> cases = {
        {"runs on with children", "sleep 1000 & echo $! > \"$1\"; (trap '' TERM; exec sleep 1000) & echo $! >> \"$1\";"
         " echo $$ >> \"$1\"; printf 'mulai' >&2; sleep 1000", ended + "mulai"},
        {"closes its streams and runs on", "echo $$ > \"$1\"; printf 'tutup' >&2; exec >/dev/null 2>&1; sleep 1000",
         ended + "tutup"},
        {"ignores SIGTERM", "trap '' TERM; echo $$ > \"$1\"; while :; do sleep 0.05; done", ended},
        // The grace after SIGTERM is the program's to end in its own way (git
        // removes its lock files then).
        {"cleans up on SIGTERM", "trap 'sleep 0.05; : > \"$1.bersih\"; exit 0' TERM; echo $$ > \"$1\";"
         " while :; do sleep 0.05; done", ended, true},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string pids = dir / "pids";
        Result<std::string> outcome =
            run_command("sh", {"-c", c.script, "sh", pids}, dir.path(), Silence::Waits, bounds(300ms));
        ASSERT_FALSE(outcome.ok()) << outcome.value();
        EXPECT_EQ(outcome.error(), c.text);
        EXPECT_TRUE(all_gone(pids)) << test::read_file(pids);
        EXPECT_EQ(::access((pids + ".bersih").c_str(), F_OK) == 0, c.cleans_up);
    }
}

TEST(RunCommand, AProgramThatHasEndedIsAnsweredWhateverItLeftHoldingItsStreams) {
    // Bounds far beyond the wait for the end: only a runner that waits for the
    // streams would meet them.
    const RunBounds far = bounds(30s, 20s);
    struct EndedCase {
        const char* name;
        std::string script;  // writes the ids of what it leaves running to $1, one a line
        Silence silence;
        bool ok;
        std::string text;
        bool left_in_its_group;  // what it left runs in its process group and goes with it
    };
    const std::string in_group = "sleep 1000 & echo $! > \"$1\"; ";
    // A process of a session of its own, as a daemon makes itself, that keeps
    // the streams: beyond the program's group.
    const std::string own_session =
        "setsid sh -c 'echo $$ > \"$0\"; exec sleep 1000' \"$1\" & while [ ! -s \"$1\" ]; do sleep 0.01; done; ";
    const std::vector<EndedCase> cases = {
        {"succeeds", in_group + "printf selesai; printf catatan >&2; exit 0", Silence::Waits, true,
         "selesai\ncatatan", true},
        {"fails", in_group + "printf keluar; printf gagal >&2; exit 4", Silence::Waits, false,
         "Command 'sh' : exit status: 4\nStderr: gagal", true},
        {"killed", in_group + "printf mati >&2; kill -9 $$", Silence::Waits, false,
         "Command 'sh' : signal: 9 (SIGKILL)\nStderr: mati", true},
        {"talks to a remote", in_group + "printf terkirim >&2; exit 0", Silence::Ends, true, "\nterkirim", true},
        {"leaves a daemon", own_session + "echo ok; exit 0", Silence::Ends, true, "ok\n\n", false},
    };
    for (const EndedCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string pids = dir / "pids";
        Result<std::string> outcome = run_command("sh", {"-c", c.script, "sh", pids}, dir.path(), c.silence, far);
        if (!c.left_in_its_group) ::kill(std::stoi(test::read_file(pids)), SIGKILL);
        ASSERT_EQ(outcome.ok(), c.ok) << (outcome.ok() ? outcome.value() : outcome.error());
        EXPECT_EQ(outcome.ok() ? outcome.value() : outcome.error(), c.text);
        EXPECT_TRUE(all_gone(pids)) << test::read_file(pids);
    }
}

// The text the runner keeps of a stream that was cut: its first bytes, the mark
// of what was dropped between, its last bytes.
std::string cut_between(std::string_view first, uint64_t dropped, std::string_view last) {
    return std::string(first) + "\n[... " + std::to_string(dropped) + " byte dilewati ...]\n" + std::string(last);
}

// Compares texts of megabytes, showing where they part instead of both.
::testing::AssertionResult same_text(const std::string& got, const std::string& wanted) {
    if (got == wanted) return ::testing::AssertionSuccess();
    const size_t at = std::mismatch(got.begin(), got.begin() + std::min(got.size(), wanted.size()), wanted.begin()).first -
                      got.begin();
    return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << wanted.size() << ", first difference at "
                                         << at << ": \"" << got.substr(at, 60) << "\" against \"" << wanted.substr(at, 60)
                                         << "\"";
}

TEST(RunCommand, KeepsTheFirstAndLastBytesOfEachStreamAndMarksTheCut) {
    const size_t first = kKeptFirstBytes, last = kKeptLastBytes;
    const auto bytes = [](char c, size_t n) {
        return "head -c " + std::to_string(n) + " /dev/zero | tr '\\0' " + c + "; ";
    };
    const auto repeated = [](std::string_view piece, size_t times) {
        std::string text;
        text.reserve(piece.size() * times);
        for (size_t i = 0; i < times; ++i) text += piece;
        return text;
    };
    const std::string a(first, 'a'), c(last, 'c'), d(first, 'd'), f(last, 'f');
    // Two-byte characters after one byte: the cut splits one at each side.
    const std::string e_acute = "\xC3\xA9";
    const size_t characters = 5u << 20;
    const size_t kept_characters = (first - 1) / 2;
    struct CutCase {
        const char* name;
        std::string script;
        bool ok;
        std::string text;
    };
    const std::vector<CutCase> cases = {
        {"just within the bound", bytes('a', first) + bytes('c', last), true, a + c + "\n"},
        {"one byte over", bytes('a', first) + bytes('b', 1) + bytes('c', last), true, cut_between(a, 1, c) + "\n"},
        {"both streams over", "(" + bytes('a', first) + bytes('b', 5) + bytes('c', last) + ") & (" + bytes('d', first) +
                                  bytes('e', 9) + bytes('f', last) + ") >&2; wait",
         true, cut_between(a, 5, c) + "\n" + cut_between(d, 9, f)},
        {"over on the error stream of a failure", "(" + bytes('a', first) + bytes('b', 3) + bytes('c', last) +
                                                      ") >&2; echo keluar; exit 1",
         false, "Command 'sh' : exit status: 1\nStderr: " + cut_between(a, 3, c)},
        {"characters cut at both sides", "printf a; yes " + e_acute + " | tr -d '\\n' | head -c " +
                                             std::to_string(2 * characters) + "; printf z",
         true,
         cut_between("a" + repeated(e_acute, kept_characters), 2 + 2 * characters - 2 * (first - 1),
                     repeated(e_acute, kept_characters) + "z") +
             "\n"},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        Result<std::string> outcome = shell(c.script);
        ASSERT_EQ(outcome.ok(), c.ok) << (outcome.ok() ? outcome.value() : outcome.error()).substr(0, 200);
        EXPECT_TRUE(same_text(outcome.ok() ? outcome.value() : outcome.error(), c.text));
    }
}

// How a text of `yes` looks as the runner keeps it: "kept" for the whole first
// part, a mark and a last part of the ring's size, else what differs.
std::string shape_of_yes(std::string_view text) {
    const std::string first = [] {
        std::string y;
        for (size_t i = 0; i < kKeptFirstBytes / 2; ++i) y += "y\n";
        return y;
    }();
    if (text.substr(0, first.size()) != first) return "first part differs";
    text.remove_prefix(first.size());
    const std::string_view opening = "\n[... ", closing = " byte dilewati ...]\n";
    if (text.substr(0, opening.size()) != opening) return "no cut mark";
    text.remove_prefix(opening.size());
    const size_t digits = text.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string_view::npos || text.substr(digits, closing.size()) != closing) {
        return "no count in the cut mark";
    }
    text.remove_prefix(digits + closing.size());
    if (text.size() != kKeptLastBytes) return "last part of " + std::to_string(text.size()) + " bytes";
    bool alternates = text.find_first_not_of("y\n") == std::string_view::npos;
    for (size_t i = 1; alternates && i < text.size(); ++i) alternates = (text[i] == 'y') != (text[i - 1] == 'y');
    if (!alternates) return "last part is no output of yes";
    return "kept";
}

TEST(RunCommand, AProgramThatPrintsWithoutEndIsKeptWithinTheBound) {
    // In a child whose memory is bounded: a runner that kept everything fails
    // there, or dies, long before the bound ends the program.
    const test::ChildAnswer answer = test::in_child_with_limits(60000, long{1} << 30, [] {
        RunBounds short_runs = bounds(700ms);
        short_runs.read_grace = 700ms;
        const auto run = [&](const std::string& script) {
            return run_command("sh", {"-c", script}, "/", Silence::Waits, short_runs);
        };
        const long before = test::resident_kilobytes();
        std::string told;
        Result<std::string> endless = run("exec yes >&2");
        const std::string prefix = "Command 'sh' : dihentikan, belum selesai setelah 0.7 detik\nStderr: ";
        if (endless.ok() || endless.error().rfind(prefix, 0) != 0) {
            told += "endless: " + (endless.ok() ? *endless : endless.error()).substr(0, 200) + "\n";
        } else {
            told += "endless: " + shape_of_yes(std::string_view(endless.error()).substr(prefix.size())) + "\n";
        }
        // What a program left behind writes on after its end, until the runner
        // stops reading.
        Result<std::string> left = run("yes & exit 0");
        if (!left.ok() || left->empty() || left->back() != '\n') {
            told += "left: " + (left.ok() ? *left : left.error()).substr(0, 200) + "\n";
        } else {
            told += "left: " + shape_of_yes(std::string_view(*left).substr(0, left->size() - 1)) + "\n";
        }
        const long peak = test::peak_kilobytes() - (test::kAddressSanitizer ? before : 0);
        told += peak < 256 * 1024 ? "peak below 256 MB" : "peak " + std::to_string(peak) + " kB";
        return told;
    });
    ASSERT_TRUE(answer.finished) << answer.text;
    EXPECT_EQ(answer.text, "endless: kept\nleft: kept\npeak below 256 MB");
}

TEST(RunCommand, SilenceEndsOnlyARunThatAsksForIt) {
    const RunBounds quiet_ends = bounds(60s, 250ms);
    // Silent past the bound, after a word of its own.
    Result<std::string> silent =
        run_command("sh", {"-c", "printf 'halo' >&2; exec sleep 1000"}, "/", Silence::Ends, quiet_ends);
    ASSERT_FALSE(silent.ok()) << silent.value();
    EXPECT_EQ(silent.error(), "Command 'sh' : dihentikan, tidak ada kabar selama 0.25 detik\nStderr: halo");

    // Twice the bound in all, never silent for long: a word on either stream counts.
    Result<std::string> talking = run_command(
        "sh", {"-c", "for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do printf o; printf e >&2; sleep 0.025; done"},
        "/", Silence::Ends, quiet_ends);
    ASSERT_TRUE(talking.ok()) << talking.error();
    EXPECT_EQ(*talking, std::string(20, 'o') + "\n" + std::string(20, 'e'));

    // A run that does not ask for it may stay silent past the bound.
    Result<std::string> waits = run_command("sh", {"-c", "sleep 0.4; echo selesai"}, "/", Silence::Waits, quiet_ends);
    ASSERT_TRUE(waits.ok()) << waits.error();
    EXPECT_EQ(*waits, "selesai\n\n");
}

// The runner's own graces for what an ended program left holding its streams:
// they are read until they have been quiet for 100 ms, and for a second at
// most however much still comes.
TEST(RunCommand, AnEndedProgramsStreamsAreReadUntilQuietAndForASecondAtMost) {
    // A word 0.6 s after the end comes after 100 ms of quiet.
    Result<std::string> quiet = shell("(sleep 0.6; echo terlambat) & echo awal; exit 0");
    ASSERT_TRUE(quiet.ok()) << quiet.error();
    EXPECT_EQ(*quiet, "awal\n\n");

    // Never quiet on the output, and a word on the error stream 3 s after the end.
    Result<std::string> busy = shell("(while :; do echo tik; done) & (sleep 3; echo terlambat >&2) & exit 0");
    ASSERT_TRUE(busy.ok()) << busy.error().substr(0, 200);
    EXPECT_EQ(busy->rfind("tik\n", 0), 0u) << busy->substr(0, 200);
    EXPECT_EQ(busy->find("terlambat"), std::string::npos) << "read for 3 s after the end";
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
    // A run within shortened bounds is cut at them.
    ScopedRunBounds shortened({300ms, 10min});
    Result<std::string> cut = shell("exec sleep 1000");
    ASSERT_FALSE(cut.ok()) << cut.value();
    EXPECT_EQ(cut.error(), "Command 'sh' : dihentikan, belum selesai setelah 0.3 detik\nStderr: ");
}

}  // namespace
}  // namespace ruvo
