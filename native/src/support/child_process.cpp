#include "support/child_process.hpp"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/os_error.hpp"

extern char** environ;

namespace ruvo {
namespace {

class SpawnActions {
public:
    SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnActions() {
        if (ok_) posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    bool ok() const { return ok_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
    bool ok_ = false;
};

class SpawnAttributes {
public:
    SpawnAttributes() { ok_ = posix_spawnattr_init(&attributes_) == 0; }
    ~SpawnAttributes() {
        if (ok_) posix_spawnattr_destroy(&attributes_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    bool ok() const { return ok_; }
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
    bool ok_ = false;
};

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

}  // namespace

// Ends that landed on 0..2 (our own streams were closed) are moved out of the
// way, so that setting up a child's streams cannot clobber them; only the dup2
// of the spawn reaches the child.
int open_pipe(Pipe& pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    OwnedFd ends[2] = {OwnedFd(fds[0]), OwnedFd(fds[1])};
    for (OwnedFd& end : ends) {
        if (end.get() > STDERR_FILENO) continue;
        const int moved = ::fcntl(end.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (moved < 0) return errno;
        end = OwnedFd(moved);
    }
    pipe.read_end = std::move(ends[0]);
    pipe.write_end = std::move(ends[1]);
    return 0;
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

    SpawnActions actions;
    SpawnAttributes attributes;
    if (!actions.ok() || !attributes.ok()) return fail(os_error_text(ENOMEM));

    int error = 0;
    if (setup.input_from_null_device) {
        error = posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (!error && setup.output_fd >= 0) {
        error = posix_spawn_file_actions_adddup2(actions.get(), setup.output_fd, STDOUT_FILENO);
    }
    if (!error && setup.error_fd >= 0) {
        error = posix_spawn_file_actions_adddup2(actions.get(), setup.error_fd, STDERR_FILENO);
    }
    // Descriptors the desktop libraries opened without close-on-exec must not
    // leak into programs that may outlive the request.
    if (!error) error = posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
    // The folder change runs in the child before the program is looked up, so a
    // missing folder fails the start with the error of chdir.
    if (!error) error = posix_spawn_file_actions_addchdir_np(actions.get(), folder.c_str());

    // A child starts with ordinary signal handling, whatever this process blocks
    // or ignores.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (setup.own_session) flags |= POSIX_SPAWN_SETSID;
    sigset_t empty, defaults;
    sigemptyset(&empty);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    if (!error) error = posix_spawnattr_setflags(attributes.get(), flags);
    if (!error) error = posix_spawnattr_setsigmask(attributes.get(), &empty);
    if (!error) error = posix_spawnattr_setsigdefault(attributes.get(), &defaults);
    if (error) return fail(os_error_text(error));

    pid_t child = 0;
    error = posix_spawnp(&child, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    if (error) return fail(os_error_text(error));
    return child;
}

int wait_for_child(pid_t child, int& wait_status) {
    for (;;) {
        if (::waitpid(child, &wait_status, 0) == child) return 0;
        if (errno != EINTR) return errno;
    }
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
