#include "support/files.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/uio.h>

#include <algorithm>
#include <optional>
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
// where a short write stopped: at the file's offset, or from `at` onwards when
// given. `written` learns how many bytes went in, whatever the outcome.
Status write_parts(int fd, Parts parts, std::optional<off_t> at, size_t* written) {
    std::vector<iovec> pending;
    pending.reserve(parts.size());
    for (std::string_view part : parts) {
        if (!part.empty()) pending.push_back(iovec{const_cast<char*>(part.data()), part.size()});
    }
    size_t first = 0, total = 0;
    if (written) *written = 0;
    while (first < pending.size()) {
        const auto count = static_cast<int>(std::min<size_t>(pending.size() - first, IOV_MAX));
        const ssize_t n = at ? ::pwritev(fd, pending.data() + first, count, *at + static_cast<off_t>(total))
                             : ::writev(fd, pending.data() + first, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_failure(errno);
        }
        if (n == 0) return fail(std::string(kShortWrite));
        total += static_cast<size_t>(n);
        if (written) *written = total;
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

Status write_all(int fd, Parts parts) { return write_parts(fd, parts, std::nullopt, nullptr); }

Status write_all_at(int fd, Parts parts, off_t at, size_t* written = nullptr) {
    return write_parts(fd, parts, at, written);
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

std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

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

ReplaceTrial& replace_trial() {
    static ReplaceTrial trial;
    return trial;
}

size_t total_size(Parts text) {
    size_t size = 0;
    for (std::string_view part : text) size += part.size();
    return size;
}

// Reads `size` bytes from the start of the file, or fewer where it ends sooner.
Result<std::string> read_start(int fd, size_t size) {
    std::string bytes;
    reserve_text(bytes, size);
    bytes.resize(size);
    size_t filled = 0;
    while (filled < size) {
        const ssize_t n = ::pread(fd, bytes.data() + filled, size - filled, static_cast<off_t>(filled));
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_failure(errno);
        }
        if (n == 0) break;
        filled += static_cast<size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

// Claims the disk room for a file of `new_size` bytes before any of its bytes
// change, so that a full disk or quota refuses the save while the old text is
// still whole. The old bytes stay as they are.
Status reserve_room(int fd, size_t old_size, size_t new_size) {
    if (new_size == 0) return success();
    int result;
    do {
        result = ::fallocate(fd, 0, 0, static_cast<off_t>(new_size));
    } while (result != 0 && errno == EINTR);
    if (result == 0) return success();
    const int error_number = errno;
    if (error_number != EOPNOTSUPP && error_number != ENOSYS && error_number != EINVAL) {
        // A refused reservation may still have grown the file by what it got.
        (void)::ftruncate(fd, static_cast<off_t>(old_size));
        return os_failure(error_number);
    }
    // Without reservations in the file system, the room past the old end is
    // claimed by writing it; the room of the old text is already the file's.
    static constexpr char kZeros[65536] = {};
    for (size_t at = old_size; at < new_size;) {
        const ssize_t n = ::pwrite(fd, kZeros, std::min(sizeof kZeros, new_size - at), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int failed = n < 0 ? errno : ENOSPC;
            (void)::ftruncate(fd, static_cast<off_t>(old_size));
            return os_failure(failed);
        }
        at += static_cast<size_t>(n);
    }
    return success();
}

// Puts the old bytes that a failed rewrite covered back, at the old length.
Status restore_old_text(int fd, std::string_view covered, size_t old_size) {
    if (Status written = write_all_at(fd, Parts(&covered, 1), 0); !written) return written;
    struct stat now;
    if (::fstat(fd, &now) != 0) return os_failure(errno);
    if (static_cast<size_t>(now.st_size) != old_size && ::ftruncate(fd, static_cast<off_t>(old_size)) != 0) {
        return os_failure(errno);
    }
    if (::fsync(fd) != 0) return os_failure(errno);
    return success();
}

// Rewrites an existing regular file, open for reading and writing, in its place.
// The file is never left shortened or mixed: the room is reserved first, and a
// write that still fails part-way puts the old bytes back before answering.
Status rewrite_in_place(int fd, const struct stat& old_status, Parts text) {
    const size_t new_size = total_size(text);
    const auto old_size = static_cast<size_t>(old_status.st_size);
    // The old bytes are held while the new ones go in; an article longer than
    // any the program reads is not one it has opened.
    if (old_size > kArticleSizeLimit) return os_failure(EFBIG);
    Result<std::string> old_start = read_start(fd, std::min(old_size, new_size));
    if (!old_start) return std::move(old_start).take_error();
    if (Status reserved = reserve_room(fd, old_size, new_size); !reserved) return reserved;
    size_t written = 0;
    Status outcome = write_all_at(fd, text, 0, &written);
    bool shortened = false;
    if (outcome && new_size < old_size) {
        shortened = ::ftruncate(fd, static_cast<off_t>(new_size)) == 0;
        if (!shortened) outcome = os_failure(errno);
    }
    // Network file systems tell of a full disk or quota only here.
    if (outcome && ::fsync(fd) != 0) outcome = os_failure(errno);
    if (outcome) return success();
    std::string reason = outcome.error();
    // Nothing written and the length unchanged: the old text never left.
    if (written == 0 && !shortened && new_size <= old_size) return fail(std::move(reason));
    const std::string_view covered = std::string_view(*old_start).substr(0, written);
    if (Status restored = restore_old_text(fd, covered, old_size); !restored) {
        reason += kOldTextNotRestored;
        reason += restored.error();
    } else {
        reason += kOldTextRestored;
    }
    return fail(std::move(reason));
}

Status clear_nonblocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return os_failure(errno);
    return success();
}

Status write_in_place(const std::string& path, Parts text) {
    if (holds_nul(path)) return fail(std::string(kNulInPath));
    // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of
    // waiting for ever; it is cleared again so that writing itself waits as usual.
    constexpr int kFlags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    const int created = ::open(path.c_str(), kFlags | O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (created >= 0) {
        OwnedFd fd(created);
        // What this call created goes again when it cannot be written whole: no
        // truncated article is left where there was none.
        Status written = clear_nonblocking(fd.get());
        if (written) written = write_all(fd.get(), text);
        if (written && fd.close() != 0) written = os_failure(errno);
        if (!written) ::unlink(path.c_str());
        return written;
    }
    if (errno != EEXIST) return os_failure(errno);
    // A regular file is opened for reading too: its old bytes go back if the
    // new ones cannot all be written.
    struct stat st;
    const bool regular = stat_follow(path, st) && S_ISREG(st.st_mode);
    OwnedFd fd(::open(path.c_str(), kFlags | (regular ? O_RDWR : O_WRONLY)));
    if (fd.get() < 0) return os_failure(errno);
    if (Status cleared = clear_nonblocking(fd.get()); !cleared) return cleared;
    if (::fstat(fd.get(), &st) != 0) return os_failure(errno);
    // Changed kind between the two looks: a FIFO opened for reading too would
    // wait on itself, a regular file opened for writing only could not be put back.
    if (regular != S_ISREG(st.st_mode)) return os_failure(EAGAIN);
    if (regular) {
        if (Status rewritten = rewrite_in_place(fd.get(), st, text); !rewritten) return rewritten;
    } else if (Status written = write_all(fd.get(), text); !written) {
        return written;
    }
    if (fd.close() != 0) return os_failure(errno);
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

// A fresh temporary name in `folder`, which ends with "/". Answers 0 or the
// error number.
int fresh_temporary_name(const std::string& folder, std::string& name) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[kTemporaryRandomLetters];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return errno;
    name = folder;
    name += kTemporaryPrefix;
    for (unsigned char byte : random) name += kLetters[byte % (sizeof kLetters - 1)];
    name += kTemporarySuffix;
    return 0;
}

// Fresh names are tried while one is taken.
constexpr int kNameAttempts = 100;

// The lock that tells every other save that this temporary is being written.
// It lasts while the descriptor is open, and a killed save loses it. Answers
// false only when another process holds it already; a file system without such
// locks leaves the temporary unlocked, and other saves then never remove it.
bool lock_temporary(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK; }

bool names_file(int dir_fd, const char* name, const struct stat& file) {
    struct stat now;
    return ::fstatat(dir_fd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == file.st_dev &&
           now.st_ino == file.st_ino;
}

bool names_open_file(const std::string& name, int fd) {
    struct stat file;
    return ::fstat(fd, &file) == 0 && names_file(AT_FDCWD, name.c_str(), file);
}

// Opens a new named temporary in the folder, locked. Answers the descriptor with
// `name` set, or minus the error number.
int open_named_temporary(const std::string& folder, std::string& name) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        if (const int error_number = fresh_temporary_name(folder, name); error_number != 0) return -error_number;
        OwnedFd fd(::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0) {
            if (errno == EEXIST) continue;
            return -errno;
        }
        // Between creating and locking, another save may have taken the new file
        // for a leftover and removed it: then it is given up for a new one.
        if (!lock_temporary(fd.get()) || !names_open_file(name, fd.get())) continue;
        return fd.release();
    }
    return -EEXIST;
}

// Renames the finished temporary over the target, unless a trial makes it fail.
int rename_over(const std::string& temporary, const std::string& target) {
    if (const auto& before = replace_trial().before_rename) {
        if (const int error_number = before(temporary); error_number != 0) return error_number;
    }
    return ::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
}

// The named temporary file, for filesystems without unnamed files.
Status replace_through_named_file(const std::string& path, const std::string& folder, const std::string& target,
                                  const struct stat& old_status, Parts text) {
    std::string temp;
    const int temp_fd = open_named_temporary(folder, temp);
    if (temp_fd < 0) {
        // A folder that may not be written to still allows the file itself to be
        // rewritten; losing that would refuse saves that used to work.
        if (temp_fd == -EACCES || temp_fd == -EPERM) return write_in_place(path, text);
        return os_failure(-temp_fd);
    }
    // The descriptor, and with it the lock, stays open until the rename is done.
    OwnedFd fd(temp_fd);
    Status filled = fill_new_file(fd.get(), old_status, text);
    if (filled) {
        if (const int error_number = rename_over(temp, target); error_number != 0) filled = os_failure(error_number);
    }
    if (!filled) {
        ::unlink(temp.c_str());
        return filled;
    }
    sync_folder(folder);
    return success();
}

// Gives the unnamed file a temporary name beside the target, trying fresh
// random names while one is taken. Answers 0 with the name set, or the error number.
int link_unnamed_file(int fd, const std::string& folder, std::string& name) {
    // Through /proc: linking by the descriptor itself (AT_EMPTY_PATH) needs a
    // capability that an ordinary user lacks.
    const std::string source = descriptor_path(fd);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        if (const int error_number = fresh_temporary_name(folder, name); error_number != 0) return error_number;
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// Opens what earlier saves left in the folder for locking: read-only where the
// file system allows locking so, else for writing too (network file systems).
bool lock_leftover(int dir_fd, const char* name, OwnedFd& fd) {
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    fd = OwnedFd(::openat(dir_fd, name, O_RDONLY | kFlags));
    if (fd.get() < 0) return false;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EBADF) return false;
    fd = OwnedFd(::openat(dir_fd, name, O_RDWR | kFlags));
    return fd.get() >= 0 && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

// Removes the temporaries that saves killed part-way left in the folder: only
// regular files with the program's temporary names, and only those whose lock
// nobody holds, so that what a save still running in another copy of the program
// writes stays. Whatever cannot be removed stays; the save goes on regardless.
void remove_leftovers(const std::string& folder) {
    OwnedFd dir_fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir_fd.get() < 0) return;
    OwnedFd listing_fd(::fcntl(dir_fd.get(), F_DUPFD_CLOEXEC, 0));
    if (listing_fd.get() < 0) return;
    OwnedDir listing(::fdopendir(listing_fd.get()));
    if (!listing.get()) return;
    listing_fd.release();
    while (const dirent* entry = ::readdir(listing.get())) {
        if (!is_temporary_name(entry->d_name)) continue;
        // Nothing but a regular file is opened: opening a device may act on it.
        struct stat st;
        if (::fstatat(dir_fd.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        OwnedFd fd;
        if (!lock_leftover(dir_fd.get(), entry->d_name, fd) || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        // Still the file locked, not one put under the name since.
        if (names_file(dir_fd.get(), entry->d_name, st)) ::unlinkat(dir_fd.get(), entry->d_name, 0);
    }
}

// The folder of a path by its text, with its final "/"; empty for a bare name.
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

Status replace_parts(const std::string& path, Parts text) {
    if (holds_nul(path)) return fail(std::string(kNulInPath));
    struct stat old_status;
    const bool found = stat_follow(path, old_status);
    if (!found || !S_ISREG(old_status.st_mode)) {
        // A new article is a save in its folder too.
        if (!found) remove_leftovers(folder_of(path));
        return write_in_place(path, text);
    }
    // The rename below is allowed by the folder's permissions even for a file that
    // may not be written; such a file must refuse as writing it in place would.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return os_failure(errno);
    // Resolve links so that the rename replaces the file they point to, not them.
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return write_in_place(path, text);
    const std::string target(resolved);
    const std::string folder = folder_of(target);
    remove_leftovers(folder);
    // Unnamed until complete: a save killed while writing leaves nothing behind.
    int unnamed = -1;
    if (replace_trial().without_unnamed_files) {
        errno = EOPNOTSUPP;
    } else {
        unnamed = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    }
    if (unnamed < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            return replace_through_named_file(path, folder, target, old_status, text);
        }
        if (errno == EACCES || errno == EPERM) return write_in_place(path, text);
        return os_failure(errno);
    }
    // Locked from the start, so that the name it gets below is never taken for
    // a leftover by a save in another copy of the program.
    OwnedFd fd(unnamed);
    (void)::flock(fd.get(), LOCK_EX | LOCK_NB);
    if (Status filled = fill_new_file(fd.get(), old_status, text); !filled) return filled;
    std::string linked;
    if (const int error_number = link_unnamed_file(fd.get(), folder, linked); error_number != 0) {
        // Without /proc the descriptor cannot be linked; a named file still can be.
        if (error_number == ENOENT) return replace_through_named_file(path, folder, target, old_status, text);
        return os_failure(error_number);
    }
    if (const int error_number = rename_over(linked, target); error_number != 0) {
        ::unlink(linked.c_str());
        return os_failure(error_number);
    }
    sync_folder(folder);
    return success();
}

}  // namespace

bool is_temporary_name(std::string_view name) {
    if (name.size() != kTemporaryPrefix.size() + kTemporaryRandomLetters + kTemporarySuffix.size()) return false;
    if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) return false;
    const std::string_view letters = name.substr(kTemporaryPrefix.size(), kTemporaryRandomLetters);
    return std::all_of(letters.begin(), letters.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

std::vector<std::string> temporary_name_globs() {
    return {std::string(kTemporaryPrefix) + std::string(kTemporaryRandomLetters, '?') + std::string(kTemporarySuffix),
            ".*.ruvo-??????"};
}

void set_replace_trial(ReplaceTrial trial) { replace_trial() = std::move(trial); }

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
