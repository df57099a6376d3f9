#include "site/server_watch.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "support/os_error.hpp"
#include "support/paths.hpp"
#include "support/utf8.hpp"

namespace ruvo {
namespace {

constexpr size_t kReadSize = 65536;
// What an output of ours that is full may hold back; the rest is dropped, since
// the server must never wait for our readers.
constexpr size_t kBacklogLimit = 65536;
// What is still read once the watch ends: a grandchild that holds the pipe and
// keeps writing cannot keep the end waiting.
constexpr size_t kLastWordsLimit = 1 << 20;

sigset_t sigpipe_only() {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    return pipe_only;
}

// SIGPIPE of a write into a pipe nobody reads is sent to the writing thread;
// this thread blocks it, so it stays pending here and is taken away.
void discard_pending_sigpipe() {
    const sigset_t pipe_only = sigpipe_only();
    const timespec no_wait{0, 0};
    while (::sigtimedwait(&pipe_only, nullptr, &no_wait) == SIGPIPE) {
    }
}

// One output of ours. Its writes never block and never raise SIGPIPE; once it
// fails for good, what follows is dropped.
class Sink {
public:
    explicit Sink(int target) {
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

    void write(std::string_view bytes) {
        if (closed_) return;
        if (backlog_.empty()) {
            const ssize_t written = put(bytes);
            if (written < 0 && !would_block()) return close();
            if (written > 0) bytes.remove_prefix(static_cast<size_t>(written));
        }
        backlog_.append(bytes.substr(0, kBacklogLimit - std::min(kBacklogLimit, backlog_.size())));
    }

    void flush() {
        while (!closed_ && !backlog_.empty()) {
            const ssize_t written = put(backlog_);
            if (written < 0) {
                if (!would_block()) close();
                return;
            }
            backlog_.erase(0, static_cast<size_t>(written));
        }
    }

    // The descriptor to wait on for room, while something is held back.
    int waiting_fd() const { return !closed_ && !backlog_.empty() ? fd_ : -1; }

private:
    static bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK; }

    ssize_t put(std::string_view bytes) {
        for (;;) {
            const ssize_t written = socket_ ? ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                                            : ::write(fd_, bytes.data(), bytes.size());
            if (written >= 0 || errno != EINTR) return written;
        }
    }

    void close() {
        closed_ = true;
        backlog_.clear();
        discard_pending_sigpipe();
    }

    OwnedFd owned_;
    int fd_ = -1;
    bool socket_ = false;
    bool closed_ = false;
    std::string backlog_;
};

// A line as the page may show it: valid UTF-8 without NUL, no carriage return.
std::string shown_line(std::string_view bytes) {
    if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
    std::string line;
    append_utf8_lossy(line, bytes);
    std::string clean;
    clean.reserve(line.size());
    for (char c : line) {
        if (c == '\0') {
            clean += "\xEF\xBF\xBD";
        } else {
            clean += c;
        }
    }
    return clean;
}

}  // namespace

struct ServerWatch::Worker {
    struct Stream {
        OwnedFd pipe;
        Sink sink;
        std::string partial;  // the line so far, up to kLineLimit bytes
        Stream(OwnedFd fd, int copy_to) : pipe(std::move(fd)), sink(copy_to) {}
    };

    pid_t child;
    OwnedFd pidfd;
    std::string serving_line;
    Stream streams[2];
    OwnedFd stop;
    OwnedFd news;
    bool ended = false;  // seen here, reported or not

    std::mutex lock;  // guards `state` and `lines`
    ServerReport state;
    std::deque<std::string> lines;

    std::thread thread;

    explicit Worker(ServerWatchSetup& setup)
        : child(setup.child),
          serving_line(std::move(setup.serving_line)),
          streams{Stream(std::move(setup.output), setup.copy_output_to),
                  Stream(std::move(setup.error), setup.copy_error_to)} {}

    void tell() {
        const uint64_t one = 1;
        // A counter already full still reads as news: nothing is lost.
        [[maybe_unused]] ssize_t ignored = ::write(news.get(), &one, sizeof one);
    }

    void keep_line(std::string_view bytes) {
        std::string line = shown_line(bytes);
        const bool says_serving = !ended && line.rfind(serving_line, 0) == 0;
        std::lock_guard<std::mutex> held(lock);
        lines.push_back(std::move(line));
        if (lines.size() > kKeptLines) lines.pop_front();
        if (says_serving && !state.serving) {
            state.serving = true;
            tell();
        }
    }

    void split(Stream& stream, std::string_view bytes) {
        while (!bytes.empty()) {
            const size_t end = bytes.find('\n');
            const std::string_view part = bytes.substr(0, end);
            stream.partial.append(part.substr(0, kLineLimit - std::min(kLineLimit, stream.partial.size())));
            if (end == std::string_view::npos) return;
            keep_line(stream.partial);
            stream.partial.clear();
            bytes.remove_prefix(end + 1);
        }
    }

    // Reads once; answers false when nothing more is there for now.
    bool read_some(Stream& stream) {
        if (stream.pipe.get() < 0) return false;
        char buffer[kReadSize];
        const ssize_t got = ::read(stream.pipe.get(), buffer, sizeof buffer);
        if (got > 0) {
            const std::string_view bytes(buffer, static_cast<size_t>(got));
            stream.sink.write(bytes);
            split(stream, bytes);
            return true;
        }
        if (got < 0 && (errno == EINTR)) return true;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        // The end of the stream, or a pipe that cannot be read.
        stream.pipe.reset();
        finish_line(stream);
        return false;
    }

    void finish_line(Stream& stream) {
        if (stream.partial.empty()) return;
        keep_line(stream.partial);
        stream.partial.clear();
    }

    // Everything written by now, up to a bound.
    void read_written() {
        for (Stream& stream : streams) {
            size_t taken = 0;
            while (taken < kLastWordsLimit && read_some(stream)) taken += kReadSize;
        }
    }

    void note_end() {
        // Never collects the server.
        const ChildLook look = look_at_child(child, pidfd.get());
        if (look.state == ChildLook::Running) return;
        ended = true;
        pidfd.reset();
        // All it wrote is in the pipes now.
        read_written();
        for (Stream& stream : streams) finish_line(stream);
        // Collected already: by its owner, who stopped it, so that end is not
        // the server's own.
        if (look.state == ChildLook::Collected) return;
        std::lock_guard<std::mutex> held(lock);
        state.end_status = wait_status_text(look.wait_status);
        tell();
    }

    void run() {
        const sigset_t pipe_only = sigpipe_only();
        pthread_sigmask(SIG_BLOCK, &pipe_only, nullptr);

        for (;;) {
            pollfd fds[6];
            nfds_t count = 0;
            fds[count++] = {stop.get(), POLLIN, 0};
            const nfds_t first_pipe = count;
            for (Stream& stream : streams) fds[count++] = {stream.pipe.get(), POLLIN, 0};
            const nfds_t first_sink = count;
            for (Stream& stream : streams) fds[count++] = {stream.sink.waiting_fd(), POLLOUT, 0};
            const nfds_t end_slot = count;
            fds[count++] = {ended ? -1 : pidfd.get(), POLLIN, 0};
            const int timeout = !ended && pidfd.get() < 0 ? kEndCheckMilliseconds : -1;

            if (::poll(fds, count, timeout) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[0].revents != 0) break;
            for (nfds_t i = 0; i < 2; ++i) {
                if (fds[first_pipe + i].revents != 0) read_some(streams[i]);
                if (fds[first_sink + i].revents != 0) streams[i].sink.flush();
            }
            if (!ended && (fds[end_slot].revents != 0 || pidfd.get() < 0)) note_end();
        }
        // The server's last words, as far as they have been written.
        read_written();
        for (Stream& stream : streams) stream.sink.flush();
    }
};

Result<std::unique_ptr<ServerWatch>> ServerWatch::start(ServerWatchSetup setup) {
    auto worker = std::make_unique<Worker>(setup);
    for (Worker::Stream& stream : worker->streams) {
        if (stream.pipe.get() < 0) continue;
        const int flags = ::fcntl(stream.pipe.get(), F_GETFL);
        if (flags < 0 || ::fcntl(stream.pipe.get(), F_SETFL, flags | O_NONBLOCK) != 0) return fail(os_error_text(errno));
    }
    // The child is ours and not yet collected, so its id cannot have been reused.
    worker->pidfd = open_child_descriptor(worker->child);
    worker->stop = OwnedFd(::eventfd(0, EFD_CLOEXEC));
    worker->news = OwnedFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (worker->stop.get() < 0 || worker->news.get() < 0) return fail(os_error_text(errno));
    try {
        worker->thread = std::thread([raw = worker.get()] { raw->run(); });
    } catch (const std::system_error& error) {
        return fail(os_error_text(error.code().value()));
    }
    return std::unique_ptr<ServerWatch>(new ServerWatch(std::move(worker)));
}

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

ServerWatch::ServerWatch(std::unique_ptr<Worker> worker) : worker_(std::move(worker)) {}

ServerWatch::~ServerWatch() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = ::write(worker_->stop.get(), &one, sizeof one);
    worker_->thread.join();
}

int ServerWatch::news_fd() const { return worker_->news.get(); }

ServerReport ServerWatch::report() {
    uint64_t taken = 0;
    [[maybe_unused]] ssize_t ignored = ::read(worker_->news.get(), &taken, sizeof taken);
    std::lock_guard<std::mutex> held(worker_->lock);
    ServerReport copy = worker_->state;
    copy.last_lines.assign(worker_->lines.begin(), worker_->lines.end());
    return copy;
}

}  // namespace ruvo
