#include "support/runner.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "support/child_process.hpp"
#include "support/os_error.hpp"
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
    static constexpr size_t kHugePage = 2 << 20;

    bool grow() {
        const size_t wanted = reserved_ ? reserved_ * 2 : kFirstReserve;
        void* moved = data_ ? ::mremap(data_, reserved_, wanted, MREMAP_MAYMOVE)
                            : ::mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (moved == MAP_FAILED) return false;
        data_ = static_cast<char*>(moved);
        reserved_ = wanted;
        // Large captures fault in far fewer pages; a refusal only costs speed.
        if (reserved_ >= 2 * kHugePage) ::madvise(data_, reserved_, MADV_HUGEPAGE);
        return true;
    }

    char* data_ = nullptr;
    size_t size_ = 0;
    size_t reserved_ = 0;
};

// Reads both streams until both have ended; answers 0 or the error number.
int drain(OwnedFd& out, OwnedFd& err, CaptureBuffer& out_bytes, CaptureBuffer& err_bytes) {
    while (out.get() >= 0 || err.get() >= 0) {
        pollfd fds[2];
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
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            const ssize_t n = sinks[i]->read_from(fds[i].fd);
            if (n == 0) {
                owners[i]->reset();
            } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
                return errno;
            }
        }
    }
    return 0;
}

// A large answer is faulted in as huge pages where the system allows it: page
// faults, not copying, are what a capture of hundreds of megabytes costs.
void reserve_for_capture(std::string& text, size_t size) {
    text.reserve(size);
    constexpr uintptr_t kHugePage = 2 << 20;
    if (size < 2 * kHugePage) return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(text.data()) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(text.data()) + size) & ~(kHugePage - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Output is almost always valid already; then it is copied once, as it is.
void append_decoded(std::string& text, std::string_view bytes) {
    if (is_valid_utf8(bytes)) {
        text += bytes;
    } else {
        text += utf8_lossy(bytes);
    }
}

}  // namespace

Result<std::string> run_command(std::string_view program, const std::vector<std::string>& arguments,
                                std::string_view working_folder) {
    const auto start_failure = [&](std::string_view reason) {
        std::string text = "Fail run command '";
        text += program;
        text += "': ";
        text += reason;
        return fail(std::move(text));
    };

    Pipe out, err;
    if (int error = open_pipe(out)) return start_failure(os_error_text(error));
    if (int error = open_pipe(err)) return start_failure(os_error_text(error));

    ChildSetup setup;
    setup.program = program;
    setup.arguments = &arguments;
    setup.working_folder = working_folder;
    setup.input_from_null_device = true;
    setup.output_fd = out.write_end.get();
    setup.error_fd = err.write_end.get();
    setup.own_session = true;
    Result<pid_t> child = spawn_child(setup);
    if (!child) return start_failure(child.error());

    // Our copies of the write ends must go, or the reads would never see the end.
    out.write_end.reset();
    err.write_end.reset();

    CaptureBuffer out_bytes, err_bytes;
    const int read_error = drain(out.read_end, err.read_end, out_bytes, err_bytes);
    // After a read failure the pipes are closed so the child cannot block on them,
    // and it is still reaped before answering.
    out.read_end.reset();
    err.read_end.reset();

    int wait_status = 0;
    const int wait_error = wait_for_child(*child, wait_status);
    if (read_error) return start_failure(os_error_text(read_error));
    if (wait_error) return start_failure(os_error_text(wait_error));

    if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) {
        std::string text;
        reserve_for_capture(text, out_bytes.view().size() + 1 + err_bytes.view().size());
        append_decoded(text, out_bytes.view());
        text += '\n';
        append_decoded(text, err_bytes.view());
        return text;
    }
    std::string text = "Command '";
    text += program;
    text += "' : ";
    text += wait_status_text(wait_status);
    text += "\nStderr: ";
    append_decoded(text, err_bytes.view());
    return fail(std::move(text));
}

}  // namespace ruvo
