// The runner capturing both streams at once (keeping the first and last parts
// of each), against the same program writing to files through a shell. Prints
// each ratio beside its goal; ends with a failure when a row cannot be measured.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "rows.hpp"
#include "support/runner.hpp"

namespace {

constexpr size_t kMiB = 1024 * 1024;
constexpr int kRounds = 3;

double seconds_of_best(const auto& run) {
    double best = 1e300;
    for (int i = 0; i < kRounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!run()) return -1;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// What the runner keeps of a stream of `bytes`: all of it, or its first and
// last parts around the mark of the cut.
size_t kept_of(size_t bytes) {
    constexpr size_t kept = ruvo::kKeptFirstBytes + ruvo::kKeptLastBytes;
    if (bytes <= kept) return bytes;
    return kept + std::string("\n[... " + std::to_string(bytes - kept) + " byte dilewati ...]\n").size();
}

bool captured(size_t bytes) {
    ruvo::Result<std::string> outcome = ruvo::run_command(RUVO_BENCH_WRITER, {std::to_string(bytes)}, "/");
    if (!outcome.ok() || outcome->size() != 2 * kept_of(bytes) + 1) {
        std::fprintf(stderr, "runner failed: %s\n", outcome.ok() ? "wrong size" : outcome.error().substr(0, 200).c_str());
        return false;
    }
    return true;
}

bool to_files(size_t bytes, const std::string& folder) {
    const std::string script = std::string("'") + RUVO_BENCH_WRITER + "' " + std::to_string(bytes) + " >out 2>err";
    ruvo::Result<std::string> outcome = ruvo::run_command("sh", {"-c", script}, folder);
    if (!outcome.ok()) {
        std::fprintf(stderr, "shell failed: %s\n", outcome.error().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ruvo-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        ruvo::bench::not_measured("every row", "no scratch folder");
        return 1;
    }
    const std::string folder = pattern;

    const size_t large = 100 * kMiB, small = 25 * kMiB;
    const double runner_large = seconds_of_best([&] { return captured(large); });
    const double shell_large = seconds_of_best([&] { return to_files(large, folder); });
    const double runner_small = seconds_of_best([&] { return captured(small); });
    std::filesystem::remove_all(folder);
    const bool measured = runner_large > 0 && shell_large > 0 && runner_small > 0;

    const double against_files = runner_large / shell_large;
    // Time per byte at 100 MiB over time per byte at 25 MiB: 1 is linear.
    const double linearity = (runner_large / large) / (runner_small / small);
    using ruvo::bench::verdict;
    std::printf("runner, 100 MiB on each stream / same program to files by a shell: %.2f (goal <= 2: %s)\n",
                against_files, verdict(measured, against_files <= 2.0).c_str());
    std::printf("runner time per byte, 100 MiB / 25 MiB: %.2f (goal <= 1.5, linear: %s)\n", linearity,
                verdict(measured, linearity <= 1.5).c_str());
    return ruvo::bench::exit_status();
}
