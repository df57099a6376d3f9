#pragma once
// How every benchmark states a figure: beside its goal, with the machine's load
// at that moment, so that a reader can tell a missed goal from a busy machine.
// A row that could not be measured makes the benchmark end with a failure: a
// figure that is missing must not read as a run that went well.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace ruvo::bench {

inline bool& any_row_unmeasured() {
    static bool unmeasured = false;
    return unmeasured;
}

// The load averages over 1, 5 and 15 minutes, the threads runnable right now
// (this benchmark's own among them) and the processors online.
inline std::string load_text() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen, runnable;
    if (!(in >> one >> five >> fifteen >> runnable)) return "load unknown";
    runnable = runnable.substr(0, runnable.find('/'));
    return "load " + one + " " + five + " " + fifteen + ", " + runnable + " runnable, " +
           std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)) + " cpus";
}

// The verdict on one figure against its goal, followed by the load.
inline std::string verdict(bool measured, bool met) {
    if (!measured) any_row_unmeasured() = true;
    return std::string(!measured ? "not measured" : met ? "met" : "NOT met") + "; " + load_text();
}

// A row that could not be measured at all, with the reason.
inline void not_measured(const std::string& row, const std::string& why) {
    any_row_unmeasured() = true;
    std::printf("%s: not measured (%s; %s)\n", row.c_str(), why.c_str(), load_text().c_str());
}

// The benchmark's exit status: 1 when any row went unmeasured or `failed`.
inline int exit_status(bool failed = false) { return failed || any_row_unmeasured() ? 1 : 0; }

}  // namespace ruvo::bench
