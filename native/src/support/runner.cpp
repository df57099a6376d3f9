#include "support/runner.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "support/child_process.hpp"
#include "support/os_error.hpp"
#include "support/text_memory.hpp"
#include "support/utf8.hpp"

namespace ruvo {
namespace {

// One stream's bytes, within a bound: the first kKeptFirstBytes as they came,
// then the last kKeptLastBytes in a ring, and only the count of those between.
// The storage is reserved as address space once and touched only as far as the
// stream goes, so a short output costs a few pages and an endless one no more
// than the bound.
class CaptureBuffer {
public:
    CaptureBuffer() = default;
    ~CaptureBuffer() {
        if (data_) ::munmap(data_, kReserved);
    }
    CaptureBuffer(const CaptureBuffer&) = delete;
    CaptureBuffer& operator=(const CaptureBuffer&) = delete;

    // Reads once from `fd`: the byte count, 0 at the end of the stream, -1 with
    // errno set.
    ssize_t read_from(int fd) {
        if (!data_ && !map()) {
            errno = ENOMEM;
            return -1;
        }
        const bool into_first = first_ < kKeptFirstBytes;
        char* const at = into_first ? data_ + first_ : data_ + kKeptFirstBytes + ring_at_;
        const size_t room = into_first ? kKeptFirstBytes - first_ : kKeptLastBytes - ring_at_;
        const ssize_t n = ::read(fd, at, std::min(kReadSize, room));
        if (n <= 0) return n;
        const size_t got = static_cast<size_t>(n);
        total_ += got;
        if (into_first) {
            first_ += got;
            // Only a stream this long fills the ring; its pages are worth huge ones.
            if (first_ == kKeptFirstBytes) advise_huge_pages(data_ + kKeptFirstBytes, kKeptLastBytes);
        } else if ((ring_at_ += got) == kKeptLastBytes) {
            ring_at_ = 0;
            ring_full_ = true;
        }
        return n;
    }

    // At most the bytes `append_to` adds, its cut mark aside.
    size_t kept_size() const { return first_ + last_size(); }

    // Appends what was kept, decoded as UTF-8; where bytes were dropped, the cut
    // mark says how many. A character cut in two at either side of the gap is
    // dropped whole and counted with them.
    void append_to(std::string& text) {
        if (ring_full_ && ring_at_ != 0) {
            char* const ring = data_ + kKeptFirstBytes;
            std::rotate(ring, ring + ring_at_, ring + kKeptLastBytes);
            ring_at_ = 0;
        }
        // The first part and the last now lie one after the other.
        const std::string_view kept(data_, kept_size());
        const uint64_t dropped = total_ - kept.size();
        if (dropped == 0) {
            append_utf8_lossy(text, kept);
            return;
        }
        std::string_view first = kept.substr(0, first_);
        std::string_view last = kept.substr(first_);
        const size_t first_end = whole_characters_end(first);
        size_t last_start = 0;
        while (last_start < 3 && last_start < last.size() && is_utf8_continuation(last[last_start])) ++last_start;
        append_utf8_lossy(text, first.substr(0, first_end));
        text += "\n[... ";
        text += std::to_string(dropped + (first.size() - first_end) + last_start);
        text += " byte dilewati ...]\n";
        append_utf8_lossy(text, last.substr(last_start));
    }

private:
    static constexpr size_t kReadSize = 65536;
    static constexpr size_t kReserved = kKeptFirstBytes + kKeptLastBytes;

    size_t last_size() const { return ring_full_ ? kKeptLastBytes : ring_at_; }

    // Where `bytes` end once a character that the cut left unfinished is taken off.
    static size_t whole_characters_end(std::string_view bytes) {
        size_t lead = bytes.size();
        while (lead > 0 && bytes.size() - lead < 3 && is_utf8_continuation(bytes[lead - 1])) --lead;
        if (lead == 0) return bytes.size();
        --lead;
        return decode_utf8(bytes, lead).valid ? bytes.size() : lead;
    }

    bool map() {
        void* mapped =
            ::mmap(nullptr, kReserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (mapped == MAP_FAILED) return false;
        data_ = static_cast<char*>(mapped);
        return true;
    }

    char* data_ = nullptr;
    size_t first_ = 0;    // bytes of the first part
    size_t ring_at_ = 0;  // where the ring is written next
    bool ring_full_ = false;
    uint64_t total_ = 0;  // every byte read
};

using Clock = std::chrono::steady_clock;

// How the reading of a program's streams ended: with the program and its
// streams, with the program while something it started still held a stream
// open, or at one of the bounds, where the runner ends the program itself.
enum class DrainEnd { Ended, EndedStreamsHeld, Silence, Overall };

RunBounds& bounds_in_force() {
    static RunBounds bounds = kRunBounds;
    return bounds;
}

// Reads both streams until the child has ended and, within the grace after its
// end, both streams with it; or until a bound passes on a child that has not
// ended. Answers 0 or the error number; `how` tells how it ended.
int drain(pid_t child, int child_fd, OwnedFd& out, OwnedFd& err, CaptureBuffer& out_bytes, CaptureBuffer& err_bytes,
          Silence silence, const RunBounds& bounds, DrainEnd& how) {
    const Clock::time_point overall_end = Clock::now() + bounds.overall;
    Clock::time_point heard = Clock::now();
    std::optional<Clock::time_point> grace_end;
    for (;;) {
        const bool streams_open = out.get() >= 0 || err.get() >= 0;
        if (!grace_end && look_at_child(child, child_fd).state != ChildLook::Running) {
            grace_end = Clock::now() + bounds.read_grace;
        }

        Clock::time_point deadline;
        if (grace_end) {
            how = streams_open ? DrainEnd::EndedStreamsHeld : DrainEnd::Ended;
            deadline = std::min(*grace_end, std::max(heard, *grace_end - bounds.read_grace) + bounds.quiet_after_end);
            if (!streams_open || Clock::now() >= deadline) return 0;
        } else {
            const Clock::time_point silence_end = heard + bounds.silence;
            const bool silence_first = silence == Silence::Ends && silence_end < overall_end;
            deadline = silence_first ? silence_end : overall_end;
            if (Clock::now() >= deadline) {
                how = silence_first ? DrainEnd::Silence : DrainEnd::Overall;
                return 0;
            }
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
        // Until the child ends, its end wakes the wait as its streams do.
        const nfds_t streams = count;
        int timeout = poll_timeout_until(deadline);
        if (!grace_end) {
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

// The forms of a failure of a program that ran: "Command 'PROGRAM' : " and how
// it ended; and of how it ended when the runner ended it.
constexpr std::string_view kEndedLeadIn = "Command '";
constexpr std::string_view kEndingMark = "' : ";
constexpr std::string_view kCutLeadIn = "dihentikan, ";

// A bound in seconds as the cut text tells it: whole seconds as they are, a
// shorter bound (only tests set one) with its fraction.
std::string seconds_text(std::chrono::milliseconds bound) {
    const auto ms = bound.count();
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 == 0) return text;
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    return text + "." + fraction;
}

std::string cut_text(DrainEnd how, const RunBounds& bounds) {
    if (how == DrainEnd::Silence) {
        return std::string(kCutLeadIn) + "tidak ada kabar selama " + seconds_text(bounds.silence) + " detik";
    }
    return std::string(kCutLeadIn) + "belum selesai setelah " + seconds_text(bounds.overall) + " detik";
}

}  // namespace

RunBounds run_bounds() { return bounds_in_force(); }

ScopedRunBounds::ScopedRunBounds(RunBounds bounds) : saved_(bounds_in_force()) { bounds_in_force() = bounds; }

ScopedRunBounds::~ScopedRunBounds() { bounds_in_force() = saved_; }

Result<std::string> run_command(std::string_view program, const std::vector<std::string>& arguments,
                                std::string_view working_folder, Silence silence) {
    return run_command(program, arguments, working_folder, silence, run_bounds());
}

Result<std::string> run_command(std::string_view program, const std::vector<std::string>& arguments,
                                std::string_view working_folder, Silence silence, const RunBounds& bounds) {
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
    DrainEnd how = DrainEnd::Ended;
    const int read_error =
        drain(child, child_fd.get(), started->output, started->error, out_bytes, err_bytes, silence, bounds, how);
    const bool cut = how == DrainEnd::Silence || how == DrainEnd::Overall;
    // A program that is cut off, or whose output can no longer be read, is ended
    // with everything it started; it is still reaped before answering.
    if (cut || read_error) {
        (void)end_group(child, child_fd.get(), bounds.end_grace);
    } else if (how == DrainEnd::EndedStreamsHeld) {
        // The program has ended, and what it left behind in its own process group
        // still holds its streams: that goes with it (the child is not yet
        // collected, so the group's id is still its own). What left the group (a
        // daemon in a session of its own) is beyond our reach; closing our ends
        // below is all it costs us. What left the streams alone, as a credential
        // cache does, is left running.
        (void)end_group(child, child_fd.get());
    }
    started->output.reset();
    started->error.reset();

    const Result<int> reaped = reap_child(child);
    if (read_error) return start_failure(os_error_text(read_error));
    if (!reaped) return start_failure(reaped.error());
    const int wait_status = *reaped;

    // How the program ended, in the runner's words, and what it said on its
    // error stream.
    const auto ended_failure = [&](std::string_view ending) {
        std::string text(kEndedLeadIn);
        text += program;
        text += kEndingMark;
        text += ending;
        text += "\nStderr: ";
        err_bytes.append_to(text);
        return fail(std::move(text));
    };
    if (cut) return ended_failure(cut_text(how, bounds));
    if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) {
        std::string text;
        // A large answer is faulted in as huge pages where the system allows it:
        // page faults, not copying, are what an answer of megabytes costs.
        reserve_text(text, out_bytes.kept_size() + 1 + err_bytes.kept_size());
        out_bytes.append_to(text);
        text += '\n';
        err_bytes.append_to(text);
        return text;
    }
    return ended_failure(wait_status_text(wait_status));
}

bool ended_at_a_bound(std::string_view failure) {
    if (!failure.starts_with(kEndedLeadIn)) return false;
    const size_t ending = failure.find(kEndingMark);
    return ending != std::string_view::npos && failure.substr(ending + kEndingMark.size()).starts_with(kCutLeadIn);
}

}  // namespace ruvo
