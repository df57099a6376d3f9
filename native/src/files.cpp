#include "files.hpp"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os_error.hpp"
#include "utf8.hpp"

namespace ruvo {
namespace {

// Owns one file descriptor; closes it on every path out of a function.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closing is part of a write: a deferred write error surfaces here.
    int close() {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

Error os_failure(int error_number) { return fail(os_error_text(error_number)); }

Status write_all(int fd, std::string_view text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_failure(errno);
        }
        if (n == 0) return fail(std::string(kShortWrite));
        done += static_cast<size_t>(n);
    }
    return success();
}

bool stat_follow(const std::string& path, struct stat& st) {
    return !holds_nul(path) && ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string join_path(std::string_view first, std::initializer_list<std::string_view> rest) {
    std::string path(first);
    for (std::string_view part : rest) {
        if (!part.empty() && part.front() == '/') {
            path.assign(part);
            continue;
        }
        if (!path.empty() && path.back() != '/') path += '/';
        path += part;
    }
    return path;
}

Result<std::string> read_text_file(const std::string& path) {
    if (holds_nul(path)) return fail(std::string(kNulInPath));
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return os_failure(errno);
    std::string data;
    struct stat st;
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        data.reserve(static_cast<size_t>(st.st_size) + 1);
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_failure(errno);
        }
        if (n == 0) break;
        data.append(buffer, static_cast<size_t>(n));
    }
    if (!is_valid_utf8(data)) return fail(std::string(kNotUtf8));
    return data;
}

Status write_file_in_place(const std::string& path, std::string_view text) {
    if (holds_nul(path)) return fail(std::string(kNulInPath));
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) return os_failure(errno);
    if (Status written = write_all(fd.get(), text); !written) return written;
    if (fd.close() != 0) return os_failure(errno);
    return success();
}

Status replace_file(const std::string& path, std::string_view text) {
    if (holds_nul(path)) return fail(std::string(kNulInPath));
    struct stat old_status;
    if (!stat_follow(path, old_status) || !S_ISREG(old_status.st_mode)) {
        return write_file_in_place(path, text);
    }
    // The rename below is allowed by the folder's permissions even for a file that
    // may not be written; such a file must refuse as writing it in place would.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return os_failure(errno);
    // Resolve links so that the rename replaces the file they point to, not them.
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return write_file_in_place(path, text);
    const std::string target(resolved);
    const size_t slash = target.rfind('/');
    const std::string folder = target.substr(0, slash + 1);
    // Hidden and not ending in ".md": neither the listings nor Hugo pick it up.
    std::string temp = folder + "." + target.substr(slash + 1) + ".ruvo-XXXXXX";
    const int temp_fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (temp_fd < 0) {
        // A folder that may not be written to still allows the file itself to be
        // rewritten; losing that would refuse saves that used to work.
        if (errno == EACCES || errno == EPERM) return write_file_in_place(path, text);
        return os_failure(errno);
    }
    Fd fd(temp_fd);
    const auto abandon = [&](Error error) -> Status {
        ::unlink(temp.c_str());
        return error;
    };
    if (Status written = write_all(fd.get(), text); !written) return abandon(std::move(written).take_error());
    if (::fsync(fd.get()) != 0) return abandon(os_failure(errno));
    if (::fchmod(fd.get(), old_status.st_mode & 07777) != 0) return abandon(os_failure(errno));
    if (fd.close() != 0) return abandon(os_failure(errno));
    if (::rename(temp.c_str(), target.c_str()) != 0) return abandon(os_failure(errno));
    // Make the rename itself durable.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    return success();
}

bool path_exists(const std::string& path) {
    struct stat st;
    return stat_follow(path, st);
}

bool is_directory(const std::string& path) {
    struct stat st;
    return stat_follow(path, st) && S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::string& path) {
    struct stat st;
    return stat_follow(path, st) && S_ISREG(st.st_mode);
}

}  // namespace ruvo
