#pragma once
// Runs one short-lived external program to its end and turns what happened into text.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace ruvo {

// How long the runner lets a program run. Every program is ended, with its
// whole process group, once it has run for `overall`; a program that talks to
// a remote is ended as well once it has written nothing for `silence`. An
// ended program is asked to stop (SIGTERM) and given `end_grace` (git then
// removes its lock files) before its group is killed. A program that has
// ended is answered at once, whatever it left running with its streams: they
// are still read until they have been quiet for `quiet_after_end`, and for
// `read_grace` at most. What it wrote itself is in the pipes by then; only
// what it started and left holding them could keep them open longer, and that
// must not hold up its answer.
struct RunBounds {
    std::chrono::milliseconds overall;
    std::chrono::milliseconds silence;
    std::chrono::milliseconds end_grace = std::chrono::seconds(2);
    std::chrono::milliseconds read_grace = std::chrono::seconds(1);
    std::chrono::milliseconds quiet_after_end = std::chrono::milliseconds(100);
};

// Generous for a large first push over a slow link, and still an end for a
// window that waits on the program.
inline constexpr RunBounds kRunBounds{std::chrono::minutes(10), std::chrono::seconds(60)};

// What the runner keeps of each stream a program writes: its first and its last
// bytes, up to these counts. What lies between is dropped and its length told
// by a mark in the text ("\n[... 1234 byte dilewati ...]\n"), so that a program
// that prints without end costs a bounded amount of memory until a bound ends it.
inline constexpr size_t kKeptFirstBytes = size_t{4} << 20;
inline constexpr size_t kKeptLastBytes = size_t{4} << 20;

// Whether a program's silence on both its streams ends it.
enum class Silence { Waits, Ends };

// Runs the program within `bounds`.
Result<std::string> run_command(std::string_view program, const std::vector<std::string>& arguments,
                                std::string_view working_folder, Silence silence, const RunBounds& bounds);

// run_command within the bounds in force, run_bounds().
Result<std::string> run_command(std::string_view program, const std::vector<std::string>& arguments,
                                std::string_view working_folder, Silence silence = Silence::Waits);

// Whether a failure that run_command answered is its own ending of the program
// at one of the bounds, rather than the program's own end or a failed start.
bool ended_at_a_bound(std::string_view failure);

// The bounds in force: kRunBounds, or those of the innermost ScopedRunBounds.
// Whatever else bounds a program's run (git's own limits on a remote) reads
// them here, so that shortened bounds shorten it as well.
RunBounds run_bounds();

// Other bounds for the runs of this process while it lives (tests shorten them
// here). Made and dropped on the thread that runs the commands.
class ScopedRunBounds {
public:
    explicit ScopedRunBounds(RunBounds bounds);
    ~ScopedRunBounds();
    ScopedRunBounds(const ScopedRunBounds&) = delete;
    ScopedRunBounds& operator=(const ScopedRunBounds&) = delete;

private:
    RunBounds saved_;
};

}  // namespace ruvo
