#include "support/file_write.hpp"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <sys/uio.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "support/file_read.hpp"
#include "support/os_error.hpp"
#include "support/paths.hpp"
#include "support/posix_owners.hpp"
#include "support/site_layout.hpp"
#include "support/text_memory.hpp"

namespace ruvo {
namespace {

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
        if (written) written = fd.close();
        if (!written) ::unlink(path.c_str());
        return written;
    }
    if (errno != EEXIST) return os_failure(errno);
    // A regular file is opened for reading too: its old bytes go back if the
    // new ones cannot all be written.
    const Result<struct stat> found = path_status(path);
    const bool regular = found && S_ISREG(found->st_mode);
    struct stat st;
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
    return fd.close();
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

// Marks a file as a save's temporary. A file system without extended attributes
// leaves it unmarked, and then no other save ever removes it.
void mark_temporary(int fd) { (void)::fsetxattr(fd, kTemporaryMark, "1", 1, 0); }

bool carries_mark(int fd) { return ::fgetxattr(fd, kTemporaryMark, nullptr, 0) >= 0; }

// The folder of a path by its text, with its final "/"; empty for a bare name.
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The names tried while one is taken: held by saves of the same file in other
// copies of the program, or by files that are not the program's.
constexpr int kNameAttempts = 16;

// The lock that tells every other save that this temporary is being written.
// It lasts while the descriptor is open, and a killed save loses it. Answers
// false only when another process holds it already; a file system without such
// locks leaves the temporary unlocked, and other saves then never remove it.
bool lock_temporary(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK; }

bool names_file(const std::string& name, const struct stat& file) {
    struct stat now;
    return ::lstat(name.c_str(), &now) == 0 && now.st_dev == file.st_dev && now.st_ino == file.st_ino;
}

bool names_open_file(const std::string& name, int fd) {
    struct stat file;
    return ::fstat(fd, &file) == 0 && names_file(name, file);
}

// Opens a new named temporary beside the target, locked and marked, into `fd`
// with `name` set. Answers 0 or the error number.
int open_named_temporary(const std::string& folder, const std::string& target_name, std::string& name,
                         OwnedFd& fd) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = folder + temporary_name(target_name, attempt);
        fd = OwnedFd(::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        // A save looking for leftovers may hold the new file's lock for an instant;
        // it removes nothing unmarked, so the file is this save's own to give up.
        if (!lock_temporary(fd.get())) {
            if (names_open_file(name, fd.get())) ::unlink(name.c_str());
            continue;
        }
        if (!names_open_file(name, fd.get())) continue;
        mark_temporary(fd.get());
        return 0;
    }
    fd.reset();
    return EEXIST;
}

// The mark goes once the temporary is the target, so that no article carries it.
void finish_replace(int fd, const std::string& folder) {
    (void)::fremovexattr(fd, kTemporaryMark);
    sync_folder(folder);
}

// Renames the finished temporary over the target, unless a trial makes it fail.
Status rename_over(const std::string& temporary, const std::string& target, const ReplaceTrial& trial) {
    if (trial.before_rename) {
        if (Status allowed = trial.before_rename(temporary); !allowed) return allowed;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) return os_failure(errno);
    return success();
}

// The named temporary file, for filesystems without unnamed files.
Status replace_through_named_file(const std::string& path, const std::string& folder, const std::string& target,
                                  const struct stat& old_status, Parts text, const ReplaceTrial& trial) {
    std::string temp;
    // The descriptor, and with it the lock, stays open until the rename is done.
    OwnedFd fd;
    if (const int error_number = open_named_temporary(folder, name_of(target), temp, fd); error_number != 0) {
        // A folder that may not be written to still allows the file itself to be
        // rewritten; losing that would refuse saves that used to work.
        if (error_number == EACCES || error_number == EPERM) return write_in_place(path, text);
        return os_failure(error_number);
    }
    Status filled = fill_new_file(fd.get(), old_status, text);
    if (filled) filled = rename_over(temp, target, trial);
    if (!filled) {
        ::unlink(temp.c_str());
        return filled;
    }
    finish_replace(fd.get(), folder);
    return success();
}

// Gives the unnamed file a temporary name beside the target, trying the next
// name while one is taken. Answers 0 with the name set, or the error number.
int link_unnamed_file(int fd, const std::string& folder, const std::string& target_name, std::string& name) {
    // Through /proc: linking by the descriptor itself (AT_EMPTY_PATH) needs a
    // capability that an ordinary user lacks.
    const std::string source = descriptor_path(fd);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = folder + temporary_name(target_name, attempt);
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// Opens what an earlier save left for locking: read-only where the file system
// allows locking so, else for writing too (network file systems).
bool lock_leftover(const std::string& name, OwnedFd& fd) {
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    fd = OwnedFd(::open(name.c_str(), O_RDONLY | kFlags));
    if (fd.get() < 0) return false;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EBADF) return false;
    fd = OwnedFd(::open(name.c_str(), O_RDWR | kFlags));
    return fd.get() >= 0 && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

// Removes what saves of the target, killed part-way, left under its first
// temporary names: only regular files that carry the mark and whose lock nobody
// holds, so that what a save still running in another copy of the program writes
// stays, and so does a writer's file of such a name. Whatever cannot be removed
// stays; the save goes on regardless. No cost grows with the folder.
void remove_leftovers(const std::string& folder, const std::string& target_name) {
    for (int attempt = 0; attempt < kLeftoverNames; ++attempt) {
        const std::string name = folder + temporary_name(target_name, attempt);
        // Nothing but a regular file is opened: opening a device may act on it.
        struct stat st;
        if (::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        OwnedFd fd;
        if (!lock_leftover(name, fd) || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            !carries_mark(fd.get())) {
            continue;
        }
        // Still the file locked, not one put under the name since.
        if (names_file(name, st)) ::unlink(name.c_str());
    }
}

// The status of what the path names, links followed, and whether its last part
// is a link.
Result<struct stat> target_status(const std::string& path, bool& last_is_link) {
    struct stat st;
    last_is_link = false;
    if (::lstat(path.c_str(), &st) != 0) return os_failure(errno);
    if (!S_ISLNK(st.st_mode)) return st;
    last_is_link = true;
    return path_status(path);
}

Status replace_parts(const std::string& path, Parts text, const ReplaceTrial& trial) {
    if (holds_nul(path)) return fail(std::string(kNulInPath));
    bool last_is_link = false;
    const Result<struct stat> found = target_status(path, last_is_link);
    if (!found || !S_ISREG(found->st_mode)) {
        // A new article is a save in its folder too.
        if (!found) remove_leftovers(folder_of(path), name_of(path));
        return write_in_place(path, text);
    }
    // The rename below is allowed by the folder's permissions even for a file that
    // may not be written; such a file must refuse as writing it in place would.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return os_failure(errno);
    const struct stat& old_status = *found;
    // A link is resolved so that the rename replaces the file it points to, not
    // the link; links among the folders lead the rename where they lead the path.
    std::string target = path.find('/') == std::string::npos ? "./" + path : path;
    if (last_is_link) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) == nullptr) return write_in_place(path, text);
        target = resolved;
    }
    const std::string folder = folder_of(target);
    const std::string target_name = name_of(target);
    remove_leftovers(folder, target_name);
    // Unnamed until complete: a save killed while writing leaves nothing behind.
    int unnamed = -1;
    if (trial.without_unnamed_files) {
        errno = EOPNOTSUPP;
    } else {
        unnamed = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    }
    if (unnamed < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            return replace_through_named_file(path, folder, target, old_status, text, trial);
        }
        if (errno == EACCES || errno == EPERM) return write_in_place(path, text);
        return os_failure(errno);
    }
    // Locked from the start, so that the name it gets below is never taken for
    // a leftover by a save in another copy of the program.
    OwnedFd fd(unnamed);
    (void)::flock(fd.get(), LOCK_EX | LOCK_NB);
    mark_temporary(fd.get());
    if (Status filled = fill_new_file(fd.get(), old_status, text); !filled) return filled;
    std::string linked;
    if (const int error_number = link_unnamed_file(fd.get(), folder, target_name, linked); error_number != 0) {
        // Without /proc the descriptor cannot be linked; a named file still can be.
        if (error_number == ENOENT) return replace_through_named_file(path, folder, target, old_status, text, trial);
        return os_failure(error_number);
    }
    if (Status renamed = rename_over(linked, target, trial); !renamed) {
        ::unlink(linked.c_str());
        return renamed;
    }
    finish_replace(fd.get(), folder);
    return success();
}

}  // namespace

namespace {

constexpr char kNameLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr uint64_t kNameLetterCount = sizeof kNameLetters - 1;

// FNV-1a, then a finaliser that spreads every input bit over the whole word.
uint64_t name_hash(std::string_view text, uint64_t seed) {
    uint64_t hash = 0xcbf29ce484222325ULL ^ seed;
    for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ULL;
    hash ^= hash >> 30;
    hash *= 0xbf58476d1ce4e5b9ULL;
    hash ^= hash >> 27;
    hash *= 0x94d049bb133111ebULL;
    return hash ^ (hash >> 31);
}

}  // namespace

std::string temporary_name(std::string_view target_name, int attempt) {
    std::string name(kTemporaryPrefix);
    // Two words of six letters each: 62^6 is well below 2^64.
    for (uint64_t half = 0; half < 2; ++half) {
        uint64_t hash = name_hash(target_name, (static_cast<uint64_t>(attempt) << 1) | half);
        for (size_t i = 0; i < kTemporaryNameLetters / 2; ++i) {
            name += kNameLetters[hash % kNameLetterCount];
            hash /= kNameLetterCount;
        }
    }
    name += kTemporarySuffix;
    return name;
}

bool is_temporary_name(std::string_view name) {
    if (name.size() != kTemporaryPrefix.size() + kTemporaryNameLetters + kTemporarySuffix.size()) return false;
    if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) return false;
    const std::string_view letters = name.substr(kTemporaryPrefix.size(), kTemporaryNameLetters);
    return std::all_of(letters.begin(), letters.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

std::vector<std::string> temporary_name_globs() {
    return {std::string(kTemporaryPrefix) + std::string(kTemporaryNameLetters, '?') + std::string(kTemporarySuffix),
            ".*.ruvo-??????"};
}

Status write_file_in_place(const std::string& path, std::string_view text) {
    return write_in_place(path, Parts(&text, 1));
}

Status replace_file(const std::string& path, std::string_view text, const ReplaceTrial& trial) {
    return replace_parts(path, Parts(&text, 1), trial);
}

Status replace_file(const std::string& path, std::initializer_list<std::string_view> parts, const ReplaceTrial& trial) {
    return replace_parts(path, Parts(parts.begin(), parts.size()), trial);
}

}  // namespace ruvo
