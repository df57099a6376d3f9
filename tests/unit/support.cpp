/*
 * Helpers shared by the unit tests. TempDir and ScopedEnv undo their changes when they go out of
 * scope, and write_file, read_file and folder_entries work on raw bytes and names. Several
 * functions fork a child that runs a callback under limits on file size, address space, time or
 * user id. They return either what the child sent back over a pipe or how it ended, so the limits
 * and id changes stay out of the test process. invoke runs one command through handle_command and
 * keeps its reply.
 */
#include "support.hpp"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ruvo::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ruvo-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place and makes the folder, so pattern becomes the real path;
    // a failure throws rather than leaving an empty path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // Every error goes into ignored, so the destructor does not throw.
    std::error_code ignored;
    // Tests may leave folders without permissions behind; give them back first.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Links are skipped so that chmod does not change their targets; 0755 lets remove_all
        // enter and clear each folder.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0755);
    }
    ::chmod(path_.c_str(), 0755);
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& path, std::string_view bytes) {
    // Truncates any existing file, and throws when the open or the write fails.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    // A file that cannot be opened inserts nothing, so the answer is an empty string;
    // wait_until_gone relies on this.
    content << in.rdbuf();
    return content.str();
}

// Polls /proc/<pid>/stat every 20 ms for up to 30 seconds and returns false on timeout. The
// process counts as gone once the file reads empty or its state letter is Z. That letter follows
// the ") " after the command name, and rfind is used because the name itself may hold a closing
// parenthesis.
bool wait_until_gone(int pid) {
    const std::string stat_path = "/proc/" + std::to_string(pid) + "/stat";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const std::string stat = read_file(stat_path);
        const size_t close = stat.rfind(')');
        if (close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0) return true;
        if (std::chrono::steady_clock::now() > give_up) return false;
        ::usleep(20000);
    }
}

void make_dirs(const std::string& path) { std::filesystem::create_directories(path); }

std::vector<std::string> folder_entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // Sorted so comparisons do not depend on the order the directory lists its entries.
    std::sort(names.begin(), names.end());
    return names;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = ::getenv(name)) {
        had_ = true;
        // Copied because the pointer from getenv may not survive a later setenv; a null value
        // unsets the variable instead of setting it.
        old_ = old;
    }
    if (value) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    // Puts the old value back, or unsets a variable that did not exist before.
    if (had_) {
        ::setenv(name_.c_str(), old_.c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

namespace {

// RUVO_CORPUS when it is set to something.
const char* corpus_setting() {
    const char* env = ::getenv("RUVO_CORPUS");
    // An empty value counts as unset.
    return env != nullptr && *env != '\0' ? env : nullptr;
}

std::string corpus_wanted_at() {
    if (const char* setting = corpus_setting()) return setting;
    // Without a setting, the corpus is looked for in shared/corpus beside the source folder,
    // normalised so messages show a plain path.
    return (std::filesystem::path(RUVO_SOURCE_DIR) / ".." / "shared" / "corpus").lexically_normal().string();
}

}  // namespace

std::optional<std::string> corpus_root() {
    const std::string root = corpus_wanted_at();
    std::error_code ignored;
    if (std::filesystem::is_directory(root, ignored)) return root;
    // Only an explicit setting that names no folder fails the test; a missing default folder just
    // yields nullopt.
    if (corpus_setting()) ADD_FAILURE() << "RUVO_CORPUS names no folder: " << root;
    return std::nullopt;
}

std::string no_corpus_text() {
    const std::string text = "no corpus at " + corpus_wanted_at();
    // The hint about RUVO_CORPUS is added only when the variable is not set.
    return corpus_setting() ? text : text + "; set RUVO_CORPUS to run the real-content tests";
}

// Returns the callback's result from a forked child whose file size limit is limit bytes; it also
// returns false when the fork or the wait fails.
bool in_child_with_file_size_limit(long limit, const std::function<bool()>& check) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // SIGXFSZ is ignored so a write past the limit fails with EFBIG instead of killing the
        // child; _exit passes on the result without running exit handlers or flushing buffers
        // copied from the parent.
        struct rlimit bound = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        ::setrlimit(RLIMIT_FSIZE, &bound);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// How a bounded child ended: what it wrote when it finished, else why not.
struct ChildEnd {
    bool finished = false;
    std::string text;
    std::string how;  // "<deadline>", "<signal 6>", "<exit 3>"
};

// The child sends body's string over the pipe and exits 0; exit 2 means the write failed, 3 that
// the address-space limit could not be set, and 4 that body threw. The parent reads until end of
// file or the deadline, then reaps the child and records how it ended.
ChildEnd run_bounded_child(const std::function<std::string()>& body, int deadline_ms, size_t address_space) {
    int fds[2];
    // O_CLOEXEC keeps the pipe from being inherited across an exec.
    if (::pipe2(fds, O_CLOEXEC) != 0) return {false, {}, "<pipe failed>"};
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {false, {}, "<fork failed>"};
    }
    if (child == 0) {
        ::close(fds[0]);
        // Sanitizer shadow memory needs the address space: no limit there.
        if (!kAddressSanitizer) {
            struct rlimit bound = {static_cast<rlim_t>(address_space), static_cast<rlim_t>(address_space)};
            if (::setrlimit(RLIMIT_AS, &bound) != 0) ::_exit(3);
        }
        // An exception must end the child, never run the rest of the tests in it.
        std::string out;
        try {
            out = body();
        } catch (...) {
            ::_exit(4);
        }
        for (size_t done = 0; done < out.size();) {
            const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) ::_exit(2);
            done += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    // With its own write end closed, the parent sees end of file once the child has closed the
    // other end or exited.
    ChildEnd end;
    bool late = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        struct pollfd ready = {fds[0], POLLIN, 0};
        // With no time left, poll is skipped and 0 is taken as the deadline passing.
        const int polled = left.count() > 0 ? ::poll(&ready, 1, static_cast<int>(left.count())) : 0;
        if (polled < 0 && errno == EINTR) continue;
        if (polled == 0) {
            late = true;
            break;
        }
        char buffer[65536];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes means the child closed its end of the pipe.
        if (n <= 0) break;
        end.text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    // A late child is killed first, so the waitpid below cannot block on it.
    if (late) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (late) {
        end.how = "<deadline>";
    } else if (WIFSIGNALED(status)) {
        end.how = "<signal " + std::to_string(WTERMSIG(status)) + ">";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        end.how = "<exit " + std::to_string(WEXITSTATUS(status)) + ">";
    } else {
        end.finished = true;
    }
    return end;
}

long address_space_size() {
    // The first field of statm is the total program size in pages, so 1000 pages of 4096 bytes
    // give 4096000 bytes.
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    statm >> pages;
    return pages * ::sysconf(_SC_PAGESIZE);
}

}  // namespace

namespace {

// Finds the first line that starts with key; atol skips the blanks after it and stops at the kB
// unit, and the answer is 0 when the key is missing.
long status_kilobytes(std::string_view key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, key.size(), key) == 0) return std::atol(line.c_str() + key.size());
    }
    return 0;
}

}  // namespace

long resident_kilobytes() { return status_kilobytes("VmRSS:"); }
long peak_kilobytes() { return status_kilobytes("VmHWM:"); }

// A finished child answers with its text; otherwise the answer is how it ended, such as
// <deadline>.
std::string in_bounded_child(const std::function<std::string()>& body, int deadline_ms, size_t address_space) {
    ChildEnd end = run_bounded_child(body, deadline_ms, address_space);
    return end.finished ? std::move(end.text) : std::move(end.how);
}

ChildAnswer in_child_with_limits(int deadline_ms, long extra_memory, const std::function<std::string()>& body) {
    // The address space allowed is what this process uses now plus extra_memory, since the forked
    // child starts with the same mappings.
    ChildEnd end = run_bounded_child(body, deadline_ms, static_cast<size_t>(address_space_size() + extra_memory));
    // A child that did not finish answers how it ended, which a failing check then shows.
    return ChildAnswer{end.finished, end.finished ? std::move(end.text) : std::move(end.how)};
}

// Run as root, the child drops its supplementary groups, then its group, then its user to kNobody.
// It goes in that order because without root ids it could no longer change its groups. Other users
// run body unchanged. A positive file_size_limit adds that limit with SIGXFSZ ignored.
std::string in_unprivileged_child(const std::function<std::string()>& body, long file_size_limit, int deadline_ms) {
    return in_bounded_child(
        [&]() -> std::string {
            if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                                     ::setresuid(kNobody, kNobody, kNobody) != 0)) {
                return "<no ordinary user>";
            }
            if (file_size_limit > 0) {
                ::signal(SIGXFSZ, SIG_IGN);
                struct rlimit bound = {static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
                if (::setrlimit(RLIMIT_FSIZE, &bound) != 0) return "<no file size limit>";
            }
            return body();
        },
        deadline_ms);
}

// Builds an anchor-and-alias text in which level n lists the alias of level n-1 nine times, as a
// flow list or, with mappings, as a flow map with keys k1 to k9. Fully expanded, level n holds 9^n
// copies of the base value. So levels = 3 gives 729 copies from a text of four lines.
std::string nested_aliases(int levels, bool mappings, std::string_view indent) {
    std::string text = std::string(indent) + "a0: &a0 lol\n";
    for (int level = 1; level <= levels; ++level) {
        const std::string below = "*a" + std::to_string(level - 1);
        text += std::string(indent) + "a" + std::to_string(level) + ": &a" + std::to_string(level) +
                (mappings ? " {" : " [");
        for (int i = 1; i <= 9; ++i) {
            if (i > 1) text += ", ";
            if (mappings) text += "k" + std::to_string(i) + ": ";
            text += below;
        }
        text += mappings ? "}\n" : "]\n";
    }
    return text;
}


Answer invoke(std::string_view command, std::string_view arguments_json) {
    WindowlessHandle app;
    // The reply callback copies ok and json into answer, and handled is what handle_command
    // returns. ok and json keep their defaults unless the callback ran before handle_command
    // returned.
    Answer answer;
    answer.handled = handle_command(CallRecord{std::string(command), Json::parse(arguments_json), &app,
                                               [&](Reply reply) {
                                                   answer.ok = reply.ok;
                                                   answer.json = std::move(reply.json);
                                               }});
    return answer;
}

}  // namespace ruvo::test
