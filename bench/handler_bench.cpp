// Listing a large section beside find(1) on the same folder, and the cost of the
// command handler's own work (argument fetch and encoding) for one small call.
// Prints each figure beside its goal; ends with a failure when a row cannot be
// measured.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/commands.hpp"
#include "rows.hpp"
#include "site/listings.hpp"

// The environment handed to find, so it is located on the benchmark's own PATH.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Median of the runs' times: index size / 2 of the sorted times, the eighth of 15.
double median_seconds(int runs, const std::function<void()>& body) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        body();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Creates an empty file, or truncates one left over, and closes it at once.
void make_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) ::close(fd);
}

// find -L follows links, so a link to a regular .md file counts as a file. -maxdepth 1 keeps it
// inside the section. Answers the raw wait status, which is zero only when find exited with 0.
int run_find(const std::string& folder) {
    const char* argv[] = {"find", "-L", folder.c_str(), "-maxdepth", "1", "-type", "f", "-name", "*.md", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "find", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

}  // namespace

int main() {
    using ruvo::bench::verdict;
    std::string pattern = (std::filesystem::temp_directory_path() / "ruvo-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        ruvo::bench::not_measured("every row", "no scratch folder");
        return 1;
    }
    const std::string root = pattern;
    const std::string section = root + "/content/posts";
    std::filesystem::create_directories(section);

    // 20,000 entries: Markdown articles, other files, folders and links.
    for (int i = 0; i < 20000; ++i) {
        const std::string base = section + "/entry-" + std::to_string(i);
        // In each ten: one folder named .md, one .txt, one link, seven plain .md files. That makes
        // 2,000 folders, 2,000 .txt files, 2,000 links and 14,000 files, so 16,000 names pass
        // find's filter.
        switch (i % 10) {
            case 0: std::filesystem::create_directory(base + ".md"); break;
            case 1: make_file(base + ".txt"); break;
            // The link points at the next entry, whose i % 10 is 3, a plain .md file. The last
            // link, entry-19992.md, points at entry-19993.md, which exists.
            case 2: std::filesystem::create_symlink(section + "/entry-" + std::to_string(i + 1) + ".md", base + ".md"); break;
            default: make_file(base + ".md");
        }
    }

    const int runs = 15;
    size_t listed = 0;
    bool listings_ok = true;
    // listings_ok stays false after any failed run; listed keeps the last run's count.
    const double ours = median_seconds(runs, [&] {
        const auto listing = ruvo::list_konten(root, "posts");
        listings_ok = listings_ok && listing.ok();
        listed = listing.ok() ? listing->size() : 0;
    });
    const double theirs = median_seconds(runs, [&] { listings_ok = listings_ok && run_find(section) == 0; });
    std::printf("list_konten, 20000 entries (%zu listed): %.2f ms; find -L: %.2f ms; ratio %.2f (goal <= 1.5: %s)\n",
                listed, ours * 1e3, theirs * 1e3, ours / theirs, verdict(listings_ok, ours / theirs <= 1.5).c_str());

    // One small call: a section listing of a project with two sections.
    const std::string small = root + "/small";
    std::filesystem::create_directories(small + "/content/blog");
    std::filesystem::create_directories(small + "/content/docs");
    const ruvo::Json arguments = {{"path", small}};
    ruvo::WindowlessHandle app;
    const int calls = 20000;
    std::string answer;
    bool calls_ok = true;
    // 20,000 calls per run, since one call is too short to time alone.
    const double handled = median_seconds(5, [&] {
        for (int i = 0; i < calls; ++i) {
            ruvo::handle_command(ruvo::CallRecord{"list_section", arguments, &app, [&](ruvo::Reply reply) {
                                                      calls_ok = calls_ok && reply.ok;
                                                      answer = std::move(reply.json);
                                                  }});
        }
    });
    // The same listing without the handler, so subtracting it isolates the argument fetch and the
    // encoding.
    const double direct = median_seconds(5, [&] {
        for (int i = 0; i < calls; ++i) calls_ok = ruvo::list_section(small).ok() && calls_ok;
    });
    // Seconds per call turned into microseconds: 0.4 s over 20,000 calls gives 20 us.
    const double per_call = handled / calls * 1e6;
    const double work = direct / calls * 1e6;
    std::printf("handle_command list_section: %.2f us per call; the listing itself: %.2f us; handler's share: %.2f us"
                " (goal < 20 us per call: %s)\n",
                per_call, work, per_call - work, verdict(calls_ok, per_call - work < 20).c_str());

    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return ruvo::bench::exit_status();
}
