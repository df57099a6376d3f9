#include "support/files.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/uio.h>

#include <algorithm>
#include <span>
#include <vector>

#include "support/os_error.hpp"
#include "support/posix_owners.hpp"
#include "support/text_memory.hpp"
#include "support/utf8.hpp"

namespace ruvo {
namespace {

Error os_failure(int error_number) { return fail(os_error_text(error_number)); }

// The reentrant lookup: another thread may read the password database meanwhile.
std::optional<std::string> password_home() {
    long size_hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_hint > 0 ? static_cast<size_t>(size_hint) : 16384);
    for (;;) {
        struct passwd entry;
        struct passwd* found = nullptr;
        const int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (size_t{1} << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') return std::nullopt;
        return std::string(found->pw_dir);
    }
}

using Parts = std::span<const std::string_view>;

// Writes the parts one after the other, as many as one call takes, going on
// where a short write stopped.
Status write_all(int fd, Parts parts) {
    std::vector<iovec> pending;
    pending.reserve(parts.size());
    for (std::string_view part : parts) {
        if (!part.empty()) pending.push_back(iovec{const_cast<char*>(part.data()), part.size()});
    }
    size_t first = 0;
    while (first < pending.size()) {
        const auto count = static_cast<int>(std::min<size_t>(pending.size() - first, IOV_MAX));
        const ssize_t n = ::writev(fd, pending.data() + first, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_failure(errno);
        }
        if (n == 0) return fail(std::string(kShortWrite));
        for (auto done = static_cast<size_t>(n); done > 0 && first < pending.size();) {
            iovec& part = pending[first];
            const size_t taken = std::min(done, part.iov_len);
            part.iov_base = static_cast<char*>(part.iov_base) + taken;
            part.iov_len -= taken;
            done -= taken;
            if (part.iov_len == 0) ++first;
        }
    }
    return success();
}

bool stat_follow(const std::string& path, struct stat& st) {
    return !holds_nul(path) && ::stat(path.c_str(), &st) == 0;
}

// Only a regular file is read whole; a folder answers as reading it would.
Status readable_kind(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return success();
    return os_failure(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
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

std::optional<std::string> user_base_folder(const char* variable, std::string_view below_home) {
    if (const char* set = ::getenv(variable); set && set[0] == '/') return std::string(set);
    if (const char* home = ::getenv("HOME"); home && home[0] != '\0') return join_path(home, {below_home});
    if (auto home = password_home()) return join_path(*home, {below_home});
    return std::nullopt;
}

std::string article_path(std::string_view root, std::string_view section, std::string_view file_name) {
    return join_path(root, {"content", section, file_name});
}

namespace {

// The one bounded read behind whole-file and prefix reads.
Result<std::string> read_text(const std::string& path, size_t limit, const PrefixEnd* prefix_end) {
    if (holds_nul(path)) return fail(std::string(kNulInPath));
    // By type first: opening a FIFO for reading would wait for a writer, and a
    // device may never end.
    struct stat st;
    if (!stat_follow(path, st)) return os_failure(errno);
    if (Status kind = readable_kind(st); !kind) return std::move(kind).take_error();
    // Without blocking, for a FIFO put in the file's place after the check.
    OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) return os_failure(errno);
    if (::fstat(fd.get(), &st) != 0) return os_failure(errno);
    if (Status kind = readable_kind(st); !kind) return std::move(kind).take_error();
    // Room for the size the file claims and one byte more, which shows the end; a
    // file that grows gets more room only as its bytes arrive. Kernel files claim
    // nothing and some read only in whole records (/proc/self/pagemap in eight
    // bytes), so those start with a block and every read asks for whole blocks.
    // A prefix may end long before what the file claims, so it starts with a
    // block too and is never refused for the size claimed.
    constexpr size_t kBlock = 65536;
    const size_t claimed = st.st_size > 0 && !prefix_end ? static_cast<size_t>(st.st_size) : 0;
    if (claimed > limit) return os_failure(EFBIG);
    std::string data;
    const auto grow_to = [&data](size_t size) {
        reserve_text(data, size);
        data.resize(size);
    };
    grow_to(claimed > 0 ? claimed + 1 : kBlock);
    size_t filled = 0;
    for (;;) {
        if (filled == data.size()) {
            if (filled > limit) return os_failure(EFBIG);
            grow_to(std::min(std::max(data.size() * 2, kBlock), limit + kBlock));
        }
        const ssize_t n = ::read(fd.get(), data.data() + filled, data.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_failure(errno);
        }
        if (n == 0) break;
        filled += static_cast<size_t>(n);
        if (prefix_end) {
            const size_t end = (*prefix_end)(std::string_view(data.data(), filled));
            if (end != std::string_view::npos) {
                filled = std::min(end, filled);
                break;
            }
        }
    }
    if (filled > limit) return os_failure(EFBIG);
    data.resize(filled);
    if (!is_valid_utf8(data)) return fail(std::string(kNotUtf8));
    return data;
}

}  // namespace

Result<std::string> read_text_file(const std::string& path, size_t limit) { return read_text(path, limit, nullptr); }

Result<std::string> read_text_prefix(const std::string& path, size_t limit, const PrefixEnd& prefix_end) {
    return read_text(path, limit, &prefix_end);
}

namespace {

Status write_in_place(const std::string& path, Parts text) {
    if (holds_nul(path)) return fail(std::string(kNulInPath));
    // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of
    // waiting for ever; it is cleared again so that writing itself waits as usual.
    constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    bool created = true;
    int opened = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
    if (opened < 0 && errno == EEXIST) {
        created = false;
        opened = ::open(path.c_str(), kFlags | O_CREAT | O_TRUNC, 0666);
    }
    if (opened < 0) return os_failure(errno);
    OwnedFd fd(opened);
    // What this call created goes again when it cannot be written whole: no
    // truncated article is left where there was none.
    const auto abandon = [&](Error error) -> Status {
        if (created) ::unlink(path.c_str());
        return error;
    };
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return abandon(os_failure(errno));
    if (Status written = write_all(fd.get(), text); !written) return abandon(std::move(written).take_error());
    if (fd.close() != 0) return abandon(os_failure(errno));
    return success();
}

// Writes and flushes the new file and gives it the old one's permission bits
// and, where the process may, its owner, before it takes the old one's place.
Status fill_new_file(int fd, const struct stat& old_status, Parts text) {
    if (Status written = write_all(fd, text); !written) return written;
    if (::fsync(fd) != 0) return os_failure(errno);
    // The owner only where allowed; an ordinary user keeps the file as theirs.
    if (::fchown(fd, old_status.st_uid, old_status.st_gid) != 0) {
        (void)::fchown(fd, static_cast<uid_t>(-1), old_status.st_gid);
    }
    if (::fchmod(fd, old_status.st_mode & 07777) != 0) return os_failure(errno);
    return success();
}

void sync_folder(const std::string& folder) {
    OwnedFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

// Hidden and not ending in ".md": neither the listings nor Hugo pick it up.
std::string hidden_name(const std::string& folder, const std::string& base) {
    return folder + "." + base + ".ruvo-";
}

// The hidden named temporary file, for filesystems without unnamed files.
Status replace_through_named_file(const std::string& path, const std::string& folder, const std::string& target,
                                  const std::string& base, const struct stat& old_status, Parts text) {
    std::string temp = hidden_name(folder, base) + "XXXXXX";
    const int temp_fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (temp_fd < 0) {
        // A folder that may not be written to still allows the file itself to be
        // rewritten; losing that would refuse saves that used to work.
        if (errno == EACCES || errno == EPERM) return write_in_place(path, text);
        return os_failure(errno);
    }
    OwnedFd fd(temp_fd);
    const auto abandon = [&](Error error) -> Status {
        ::unlink(temp.c_str());
        return error;
    };
    if (Status filled = fill_new_file(fd.get(), old_status, text); !filled) return abandon(std::move(filled).take_error());
    if (fd.close() != 0) return abandon(os_failure(errno));
    if (::rename(temp.c_str(), target.c_str()) != 0) return abandon(os_failure(errno));
    sync_folder(folder);
    return success();
}

// Gives the unnamed file a hidden name beside the target, trying fresh random
// names while one is taken. Answers 0 with the name set, or the error number.
int link_unnamed_file(int fd, const std::string& stem, std::string& name) {
    // Through /proc: linking by the descriptor itself (AT_EMPTY_PATH) needs a
    // capability that an ordinary user lacks.
    const std::string source = "/proc/self/fd/" + std::to_string(fd);
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return errno;
        name = stem;
        for (unsigned char byte : random) name += kLetters[byte % (sizeof kLetters - 1)];
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

Status replace_parts(const std::string& path, Parts text) {
    if (holds_nul(path)) return fail(std::string(kNulInPath));
    struct stat old_status;
    if (!stat_follow(path, old_status) || !S_ISREG(old_status.st_mode)) {
        return write_in_place(path, text);
    }
    // The rename below is allowed by the folder's permissions even for a file that
    // may not be written; such a file must refuse as writing it in place would.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return os_failure(errno);
    // Resolve links so that the rename replaces the file they point to, not them.
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return write_in_place(path, text);
    const std::string target(resolved);
    const size_t slash = target.rfind('/');
    const std::string folder = target.substr(0, slash + 1);
    const std::string base = target.substr(slash + 1);
    // Unnamed until complete: a save killed while writing leaves nothing behind.
    const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (unnamed < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            return replace_through_named_file(path, folder, target, base, old_status, text);
        }
        if (errno == EACCES || errno == EPERM) return write_in_place(path, text);
        return os_failure(errno);
    }
    OwnedFd fd(unnamed);
    if (Status filled = fill_new_file(fd.get(), old_status, text); !filled) return filled;
    std::string linked;
    if (const int error_number = link_unnamed_file(fd.get(), hidden_name(folder, base), linked); error_number != 0) {
        // Without /proc the descriptor cannot be linked; a named file still can be.
        if (error_number == ENOENT) return replace_through_named_file(path, folder, target, base, old_status, text);
        return os_failure(error_number);
    }
    if (fd.close() != 0 || ::rename(linked.c_str(), target.c_str()) != 0) {
        const int failed = errno;
        ::unlink(linked.c_str());
        return os_failure(failed);
    }
    sync_folder(folder);
    return success();
}

}  // namespace

Status write_file_in_place(const std::string& path, std::string_view text) {
    return write_in_place(path, Parts(&text, 1));
}

Status replace_file(const std::string& path, std::string_view text) { return replace_parts(path, Parts(&text, 1)); }

Status replace_file(const std::string& path, std::initializer_list<std::string_view> parts) {
    return replace_parts(path, Parts(parts.begin(), parts.size()));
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

namespace {

// Removes everything below the folder open as `dir_fd`.
int remove_contents(int dir_fd) {
    // The stream takes a copy of the descriptor, which is its own from then on.
    OwnedFd listing_fd(::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0));
    if (listing_fd.get() < 0) return errno;
    OwnedDir listing(::fdopendir(listing_fd.get()));
    if (!listing.get()) return errno;
    listing_fd.release();
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (!entry) {
            if (errno != 0) return errno;
            return 0;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            return errno;
        }
        if (S_ISDIR(st.st_mode)) {
            OwnedFd child(::openat(dir_fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child.get() < 0) return errno;
            if (const int error = remove_contents(child.get())) return error;
            if (::unlinkat(dir_fd, entry->d_name, AT_REMOVEDIR) != 0) return errno;
        } else if (::unlinkat(dir_fd, entry->d_name, 0) != 0 && errno != ENOENT) {
            return errno;
        }
    }
}

}  // namespace

int remove_tree(const std::string& path) {
    if (holds_nul(path)) return EINVAL;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno;
    if (S_ISLNK(st.st_mode)) return ::unlink(path.c_str()) == 0 ? 0 : errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    {
        OwnedFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.get() < 0) return errno;
        if (const int error = remove_contents(folder.get())) return error;
    }
    return ::rmdir(path.c_str()) == 0 ? 0 : errno;
}

}  // namespace ruvo
