#include "support/runner.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "support/child_process.hpp"
#include "support/os_error.hpp"
#include "support/text_memory.hpp"
#include "support/utf8.hpp"

namespace ruvo {
namespace {

// One stream's bytes. The storage is reserved as address space and grown with
// mremap, so growing never copies and every page is touched once: holding
// hundreds of megabytes costs little more than the reading itself.
class CaptureBuffer {
public:
    CaptureBuffer() = default;
    ~CaptureBuffer() {
        if (data_) ::munmap(data_, reserved_);
    }
    CaptureBuffer(const CaptureBuffer&) = delete;
    CaptureBuffer& operator=(const CaptureBuffer&) = delete;

    std::string_view view() const { return {data_, size_}; }

    // Reads once from `fd` into the buffer's end: the byte count, 0 at the end of
    // the stream, -1 with errno set.
    ssize_t read_from(int fd) {
        if (reserved_ - size_ < kReadSize && !grow()) {
            errno = ENOMEM;
            return -1;
        }
        const ssize_t n = ::read(fd, data_ + size_, std::min(kReadSize, reserved_ - size_));
        if (n > 0) size_ += static_cast<size_t>(n);
        return n;
    }

private:
    static constexpr size_t kReadSize = 65536;
    static constexpr size_t kFirstReserve = 1 << 20;

    bool grow() {
        const size_t wanted = reserved_ ? reserved_ * 2 : kFirstReserve;
        void* moved = data_ ? ::mremap(data_, reserved_, wanted, MREMAP_MAYMOVE)
                            : ::mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (moved == MAP_FAILED) return false;
        data_ = static_cast<char*>(moved);
        reserved_ = wanted;
        // Large captures fault in far fewer pages; a refusal only costs speed.
        if (reserved_ >= kHugePageAdviceFrom) advise_huge_pages(data_, reserved_);
        return true;
    }

    char* data_ = nullptr;
    size_t size_ = 0;
    size_t reserved_ = 0;
};

using Clock = std::chrono::steady_clock;

// Why the runner ended a program itself.
enum class Cut { None, Silence, Overall };

// What a stopped program may take to end on SIGTERM (git then removes its lock
// files) before its group is killed.
constexpr std::chrono::seconds kEndGrace(2);
// Without a process descriptor a program's end is looked for this often.
constexpr int kEndCheckMilliseconds = 100;

RunBounds& bounds_in_force() {
    static RunBounds bounds = kRunBounds;
    return bounds;
}

int milliseconds_until(Clock::time_point when) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, 1 << 30));
}

// Whether the child has ended; it is not collected, so its process id and its
// process group stay its own.
bool has_ended(pid_t child) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
}

// Reads both streams until both have ended and the child with them, or until a
// bound passes (then `cut` tells which). Answers 0 or the error number.
int drain(pid_t child, int child_fd, OwnedFd& out, OwnedFd& err, CaptureBuffer& out_bytes, CaptureBuffer& err_bytes,
          Silence silence, Cut& cut) {
    const RunBounds bounds = run_bounds();
    const Clock::time_point overall_end = Clock::now() + bounds.overall;
    Clock::time_point heard = Clock::now();
    for (;;) {
        const bool streams_open = out.get() >= 0 || err.get() >= 0;
        if (!streams_open && child_fd < 0 && has_ended(child)) return 0;

        const Clock::time_point silence_end = heard + bounds.silence;
        const bool silence_first = silence == Silence::Ends && silence_end < overall_end;
        const Clock::time_point deadline = silence_first ? silence_end : overall_end;
        if (Clock::now() >= deadline) {
            cut = silence_first ? Cut::Silence : Cut::Overall;
            return 0;
        }

        pollfd fds[3];
        nfds_t count = 0;
        OwnedFd* owners[2];
        CaptureBuffer* sinks[2];
        if (out.get() >= 0) {
            fds[count] = {out.get(), POLLIN, 0};
            owners[count] = &out;
            sinks[count++] = &out_bytes;
        }
        if (err.get() >= 0) {
            fds[count] = {err.get(), POLLIN, 0};
            owners[count] = &err;
            sinks[count++] = &err_bytes;
        }
        // The child's end matters only once its streams have ended: a program
        // that left a background process holding them is read on.
        const nfds_t streams = count;
        int timeout = milliseconds_until(deadline);
        if (!streams_open) {
            if (child_fd >= 0) {
                fds[count++] = {child_fd, POLLIN, 0};
            } else {
                timeout = std::min(timeout, kEndCheckMilliseconds);
            }
        }
        const int ready = ::poll(fds, count, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (count > streams && fds[streams].revents != 0) return 0;
        for (nfds_t i = 0; i < streams; ++i) {
            if (fds[i].revents == 0) continue;
            const ssize_t n = sinks[i]->read_from(fds[i].fd);
            if (n > 0) {
                heard = Clock::now();
            } else if (n == 0) {
                owners[i]->reset();
            } else if (errno != EINTR && errno != EAGAIN) {
                return errno;
            }
        }
    }
}

// Ends the child's whole process group: SIGTERM, a short grace for the child
// to end, then SIGKILL for whatever is left. The child leads the group and is
// not yet collected, so the group's id cannot have been reused.
void end_group(pid_t child, int child_fd) {
    ::kill(-child, SIGTERM);
    const Clock::time_point grace_end = Clock::now() + kEndGrace;
    while (!has_ended(child) && Clock::now() < grace_end) {
        pollfd ended{child_fd, POLLIN, 0};
        const int timeout = milliseconds_until(grace_end);
        ::poll(&ended, child_fd >= 0 ? 1 : 0, child_fd >= 0 ? timeout : std::min(timeout, kEndCheckMilliseconds));
    }
    ::kill(-child, SIGKILL);
}

std::string cut_text(Cut cut) {
    const RunBounds bounds = run_bounds();
    if (cut == Cut::Silence) {
        return "dihentikan, tidak ada kabar selama " + std::to_string(bounds.silence.count()) + " detik";
    }
    return "dihentikan, belum selesai setelah " + std::to_string(bounds.overall.count()) + " detik";
}

}  // namespace

RunBounds run_bounds() { return bounds_in_force(); }

ScopedRunBounds::ScopedRunBounds(RunBounds bounds) : saved_(bounds_in_force()) { bounds_in_force() = bounds; }

ScopedRunBounds::~ScopedRunBounds() { bounds_in_force() = saved_; }

Result<std::string> run_command(std::string_view program, const std::vector<std::string>& arguments,
                                std::string_view working_folder, Silence silence) {
    const auto start_failure = [&](std::string_view reason) {
        std::string text = "Fail run command '";
        text += program;
        text += "': ";
        text += reason;
        return fail(std::move(text));
    };

    ChildSetup setup;
    setup.program = program;
    setup.arguments = &arguments;
    setup.working_folder = working_folder;
    setup.input_from_null_device = true;
    setup.own_session = true;
    Result<PipedChild> started = spawn_piped_child(setup);
    if (!started) return start_failure(started.error());
    const pid_t child = started->pid;

    // The end of the child is watched through a process descriptor where the
    // system has one; the child is not collected until the end.
    const OwnedFd child_fd = open_child_descriptor(child);

    CaptureBuffer out_bytes, err_bytes;
    Cut cut = Cut::None;
    const int read_error =
        drain(child, child_fd.get(), started->output, started->error, out_bytes, err_bytes, silence, cut);
    // A program that is cut off, or whose output can no longer be read, is ended
    // with everything it started; it is still reaped before answering.
    if (cut != Cut::None || read_error) end_group(child, child_fd.get());
    started->output.reset();
    started->error.reset();

    int wait_status = 0;
    const int wait_error = wait_for_child(child, wait_status);
    if (read_error) return start_failure(os_error_text(read_error));
    if (wait_error) return start_failure(os_error_text(wait_error));

    // How the program ended, in the runner's words, and what it said on its
    // error stream.
    const auto ended_failure = [&](std::string_view how) {
        std::string text = "Command '";
        text += program;
        text += "' : ";
        text += how;
        text += "\nStderr: ";
        append_utf8_lossy(text, err_bytes.view());
        return fail(std::move(text));
    };
    if (cut != Cut::None) return ended_failure(cut_text(cut));
    if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) {
        std::string text;
        // A large answer is faulted in as huge pages where the system allows it:
        // page faults, not copying, are what a capture of hundreds of megabytes costs.
        reserve_text(text, out_bytes.view().size() + 1 + err_bytes.view().size());
        append_utf8_lossy(text, out_bytes.view());
        text += '\n';
        append_utf8_lossy(text, err_bytes.view());
        return text;
    }
    return ended_failure(wait_status_text(wait_status));
}

}  // namespace ruvo
