#include "support/child_process.hpp"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "support/os_error.hpp"

namespace ruvo {
namespace {

const char* signal_name(int signal) {
    static constexpr const char* kNames[] = {
        nullptr,   "SIGHUP",  "SIGINT",    "SIGQUIT", "SIGILL",  "SIGTRAP", "SIGABRT", "SIGBUS",
        "SIGFPE",  "SIGKILL", "SIGUSR1",   "SIGSEGV", "SIGUSR2", "SIGPIPE", "SIGALRM", "SIGTERM",
        "SIGSTKFLT", "SIGCHLD", "SIGCONT", "SIGSTOP", "SIGTSTP", "SIGTTIN", "SIGTTOU", "SIGURG",
        "SIGXCPU", "SIGXFSZ", "SIGVTALRM", "SIGPROF", "SIGWINCH", "SIGIO",  "SIGPWR",  "SIGSYS",
    };
    if (signal < 1 || signal > 31) return nullptr;
    return kNames[signal];
}

// The wait status that waitpid will give for the end that `info` tells of.
int wait_status_of(const siginfo_t& info) {
    switch (info.si_code) {
        case CLD_EXITED:
            return (info.si_status & 0xff) << 8;
        case CLD_DUMPED:
            return (info.si_status & 0x7f) | 0x80;
        default:
            return info.si_status & 0x7f;
    }
}

// Everything the child needs, made before the fork: between the fork and the
// exec the child of a threaded program may only make async-signal-safe calls,
// so it allocates nothing.
struct ChildPlan {
    const ChildSetup* setup;
    const char* program;
    char* const* argv;
    const char* folder;
    pid_t parent;
    int report_fd;  // the write end that tells the parent why the start failed
    int highest_fd;
};

// Closes every descriptor from `first` to `last`, both included.
void close_range_of(unsigned first, unsigned last, int highest_fd) {
    if (first > last) return;
    if (::syscall(SYS_close_range, first, last, 0) == 0) return;
    for (unsigned fd = first; fd <= last && fd <= static_cast<unsigned>(highest_fd); ++fd) ::close(static_cast<int>(fd));
}

[[noreturn]] void report_and_exit(int report_fd, int error) {
    [[maybe_unused]] const ssize_t written = ::write(report_fd, &error, sizeof error);
    ::_exit(127);
}

[[noreturn]] void become_program(const ChildPlan& plan) {
    const ChildSetup& setup = *plan.setup;
    if (setup.end_with_parent) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) report_and_exit(plan.report_fd, errno);
        // The parent may have ended before the request took hold: then nobody
        // would ever end this child.
        if (::getppid() != plan.parent) ::_exit(127);
    }
    if (setup.own_session && ::setsid() < 0) report_and_exit(plan.report_fd, errno);
    if (setup.own_process_group && ::setpgid(0, 0) != 0) report_and_exit(plan.report_fd, errno);

    // A child starts with ordinary signal handling, whatever this process
    // catches, blocks or ignores of SIGPIPE; a handler of ours must never run
    // in the child before the exec.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0) continue;
        const bool caught = current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
        if (caught || signal == SIGPIPE) ::sigaction(signal, &plain, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    if (setup.input_from_null_device) {
        const int null_device = ::open("/dev/null", O_RDONLY);
        if (null_device < 0) report_and_exit(plan.report_fd, errno);
        if (null_device != STDIN_FILENO) {
            if (::dup2(null_device, STDIN_FILENO) < 0) report_and_exit(plan.report_fd, errno);
            ::close(null_device);
        }
    }
    if (setup.output_fd >= 0 && ::dup2(setup.output_fd, STDOUT_FILENO) < 0) report_and_exit(plan.report_fd, errno);
    if (setup.error_fd >= 0 && ::dup2(setup.error_fd, STDERR_FILENO) < 0) report_and_exit(plan.report_fd, errno);
    // Descriptors the desktop libraries opened without close-on-exec must not
    // leak into programs that may outlive the request.
    const unsigned report = static_cast<unsigned>(plan.report_fd);
    close_range_of(STDERR_FILENO + 1, report - 1, plan.highest_fd);
    close_range_of(report + 1, ~0U, plan.highest_fd);
    // The folder change comes before the program is looked up, so a missing
    // folder fails the start with the error of chdir.
    if (::chdir(plan.folder) != 0) report_and_exit(plan.report_fd, errno);
    ::execvp(plan.program, plan.argv);
    report_and_exit(plan.report_fd, errno);
}

}  // namespace

// Ends that landed on 0..2 (our own streams were closed) are moved out of the
// way, so that setting up a child's streams cannot clobber them; only the dup2
// in the started child reaches its streams.
Status open_pipe(Pipe& pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return os_failure(errno);
    OwnedFd ends[2] = {OwnedFd(fds[0]), OwnedFd(fds[1])};
    for (OwnedFd& end : ends) {
        if (end.get() > STDERR_FILENO) continue;
        const int moved = ::fcntl(end.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (moved < 0) return os_failure(errno);
        end = OwnedFd(moved);
    }
    pipe.read_end = std::move(ends[0]);
    pipe.write_end = std::move(ends[1]);
    return success();
}

Result<pid_t> spawn_child(const ChildSetup& setup) {
    static const std::vector<std::string> no_arguments;
    const std::vector<std::string>& arguments = setup.arguments ? *setup.arguments : no_arguments;

    if (holds_nul(setup.program) || holds_nul(setup.working_folder)) return fail(std::string(kNulInData));
    for (const std::string& argument : arguments) {
        if (holds_nul(argument)) return fail(std::string(kNulInData));
    }

    const std::string program(setup.program);
    const std::string folder(setup.working_folder);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // The child tells why it could not become the program through a pipe that
    // the exec closes: an end without a word is a started program.
    Pipe report;
    if (Status opened = open_pipe(report); !opened) return std::move(opened).take_error();
    const long open_max = ::sysconf(_SC_OPEN_MAX);
    const ChildPlan plan{&setup,      program.c_str(),          argv.data(), folder.c_str(),
                         ::getpid(), report.write_end.get(), open_max > 0 ? static_cast<int>(open_max) : 65536};

    // No signal may reach the child while it still runs our handlers' code.
    sigset_t all, saved;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &saved);
    const pid_t child = ::fork();
    if (child == 0) become_program(plan);
    const int fork_error = child < 0 ? errno : 0;
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    report.write_end.reset();
    if (fork_error) return os_failure(fork_error);

    int start_error = 0;
    size_t got = 0;
    while (got < sizeof start_error) {
        const ssize_t n = ::read(report.read_end.get(), reinterpret_cast<char*>(&start_error) + got,
                                 sizeof start_error - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (got == 0) return child;
    (void)reap_child(child);
    return os_failure(got == sizeof start_error ? start_error : EIO);
}

Result<PipedChild> spawn_piped_child(ChildSetup setup) {
    Pipe out, err;
    if (Status opened = open_pipe(out); !opened) return std::move(opened).take_error();
    if (Status opened = open_pipe(err); !opened) return std::move(opened).take_error();
    setup.output_fd = out.write_end.get();
    setup.error_fd = err.write_end.get();
    Result<pid_t> child = spawn_child(setup);
    if (!child) return std::move(child).take_error();
    // Our copies of the write ends must go, or the reads would never see the end.
    out.write_end.reset();
    err.write_end.reset();
    return PipedChild{*child, std::move(out.read_end), std::move(err.read_end)};
}

OwnedFd open_child_descriptor(pid_t child) {
    // The C library's declaration lacks C linkage in some releases: the system call itself.
    return OwnedFd(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
}

int poll_timeout_until(std::chrono::steady_clock::time_point when) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, 1 << 30));
}

ChildLook look_at_child(pid_t child, int child_fd) {
    siginfo_t info{};
    int looked = -1;
    // Through the descriptor, a child collected by someone else is never taken
    // for another that got its id since; a system that has descriptors but cannot
    // wait on them (EINVAL) is asked by the id.
    if (child_fd >= 0) looked = ::waitid(P_PIDFD, static_cast<id_t>(child_fd), &info, WEXITED | WNOHANG | WNOWAIT);
    if (child_fd < 0 || (looked != 0 && errno == EINVAL)) {
        info = {};
        looked = ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT);
    }
    if (looked != 0) return {ChildLook::Collected};
    if (info.si_pid == 0) return {ChildLook::Running};
    return {ChildLook::Ended, wait_status_of(info)};
}

Status end_group(pid_t child, int child_fd, std::chrono::milliseconds grace) {
    if (grace > std::chrono::milliseconds::zero()) {
        using Clock = std::chrono::steady_clock;
        ::kill(-child, SIGTERM);
        const Clock::time_point grace_end = Clock::now() + grace;
        while (look_at_child(child, child_fd).state == ChildLook::Running && Clock::now() < grace_end) {
            const int timeout = poll_timeout_until(grace_end);
            pollfd ended{child_fd, POLLIN, 0};
            ::poll(&ended, child_fd >= 0 ? 1 : 0, child_fd >= 0 ? timeout : std::min(timeout, kEndCheckMilliseconds));
        }
    }
    if (::kill(-child, SIGKILL) != 0) return os_failure(errno);
    return success();
}

Result<int> reap_child(pid_t child) {
    int wait_status = 0;
    for (;;) {
        if (::waitpid(child, &wait_status, 0) == child) return wait_status;
        if (errno != EINTR) return os_failure(errno);
    }
}

Status kill_and_reap(pid_t child) {
    if (Status ended = end_group(child); !ended) return ended;
    (void)reap_child(child);
    return success();
}

std::string wait_status_text(int wait_status) {
    if (WIFEXITED(wait_status)) return "exit status: " + std::to_string(WEXITSTATUS(wait_status));
    if (WIFSIGNALED(wait_status)) {
        const int signal = WTERMSIG(wait_status);
        std::string text = "signal: " + std::to_string(signal);
        if (const char* name = signal_name(signal)) {
            text += " (";
            text += name;
            text += ")";
        }
        if (WCOREDUMP(wait_status)) text += " (core dumped)";
        return text;
    }
    // Stopped or continued children are not reported by a plain waitpid.
    return "wait status: " + std::to_string(wait_status);
}

}  // namespace ruvo
