#include "support/stream_out.hpp"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "support/paths.hpp"

namespace ruvo {
namespace {

sigset_t sigpipe_only() {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    return pipe_only;
}

// SIGPIPE of a write into a pipe nobody reads is sent to the writing thread;
// that thread blocks it, so it stays pending there and is taken away.
void discard_pending_sigpipe() {
    const sigset_t pipe_only = sigpipe_only();
    const timespec no_wait{0, 0};
    while (::sigtimedwait(&pipe_only, nullptr, &no_wait) == SIGPIPE) {
    }
}

bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK; }

}  // namespace

void write_out(std::FILE* stream, std::string_view text) {
    const sigset_t pipe_only = sigpipe_only();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &before);
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
    if (!sigismember(&before, SIGPIPE)) {
        discard_pending_sigpipe();
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
}

void block_sigpipe_in_this_thread() {
    const sigset_t pipe_only = sigpipe_only();
    pthread_sigmask(SIG_BLOCK, &pipe_only, nullptr);
}

Sink::Sink(int target) {
    struct stat info;
    if (target < 0 || ::fstat(target, &info) != 0) {
        closed_ = true;
        return;
    }
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
        // A description of our own, so that O_NONBLOCK leaves alone the stream
        // we share with the terminal or the parent. A pipe that nobody reads
        // any more refuses the open (ENXIO); so does a system without /proc,
        // and then the copy is dropped rather than risk blocking.
        const std::string path = descriptor_path(target);
        owned_ = OwnedFd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        fd_ = owned_.get();
        closed_ = fd_ < 0;
    } else {
        // A file never waits on a reader; a socket is written without waiting.
        socket_ = S_ISSOCK(info.st_mode);
        fd_ = target;
    }
}

void Sink::write(std::string_view bytes) {
    if (closed_) return;
    if (backlog_.empty()) {
        const long written = put(bytes);
        if (written < 0 && !would_block()) return close();
        if (written > 0) bytes.remove_prefix(static_cast<size_t>(written));
    }
    backlog_.append(bytes.substr(0, kBacklogLimit - std::min(kBacklogLimit, backlog_.size())));
}

void Sink::flush() {
    while (!closed_ && !backlog_.empty()) {
        const long written = put(backlog_);
        if (written < 0) {
            if (!would_block()) close();
            return;
        }
        backlog_.erase(0, static_cast<size_t>(written));
    }
}

long Sink::put(std::string_view bytes) {
    for (;;) {
        const ssize_t written = socket_ ? ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                                        : ::write(fd_, bytes.data(), bytes.size());
        if (written >= 0 || errno != EINTR) return written;
    }
}

void Sink::close() {
    closed_ = true;
    backlog_.clear();
    discard_pending_sigpipe();
}

}  // namespace ruvo
