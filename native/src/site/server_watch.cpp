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
#include "support/stream_out.hpp"
#include "support/utf8.hpp"

namespace ruvo {
namespace {

constexpr size_t kReadSize = 65536;
// What is still read once the watch ends: a grandchild that holds the pipe and
// keeps writing cannot keep the end waiting.
constexpr size_t kLastWordsLimit = 1 << 20;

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

    // Held while the server is looked at here or ended by the owner, so that
    // the watch never looks at a collected id.
    std::mutex child_lock;
    bool ended_by_owner = false;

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
        ChildLook look;
        {
            std::lock_guard<std::mutex> held(child_lock);
            look = ended_by_owner ? ChildLook{ChildLook::Collected, 0} : look_at_child(child, pidfd.get());
        }
        if (look.state == ChildLook::Running) return;
        ended = true;
        pidfd.reset();
        // All it wrote is in the pipes now.
        read_written();
        for (Stream& stream : streams) finish_line(stream);
        // Ended by its owner, so that end is not the server's own.
        if (look.state == ChildLook::Collected) return;
        std::lock_guard<std::mutex> held(lock);
        state.end_status = wait_status_text(look.wait_status);
        tell();
    }

    void run() {
        block_sigpipe_in_this_thread();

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

ServerWatch::ServerWatch(std::unique_ptr<Worker> worker) : worker_(std::move(worker)) {}

ServerWatch::~ServerWatch() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = ::write(worker_->stop.get(), &one, sizeof one);
    worker_->thread.join();
    (void)end();
}

std::optional<pid_t> ServerWatch::running_child() const {
    std::lock_guard<std::mutex> held(worker_->child_lock);
    if (worker_->ended_by_owner) return std::nullopt;
    return worker_->child;
}

Status ServerWatch::end() {
    std::lock_guard<std::mutex> held(worker_->child_lock);
    if (worker_->ended_by_owner) return success();
    worker_->ended_by_owner = true;
    return kill_and_reap(worker_->child);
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
