/*
 * Deletes a folder tree depth first through descriptors: remove_tree_error checks what lies at the
 * path, then remove_contents empties each folder through its parent's descriptor and recurses into
 * subfolders, and each emptied folder is removed by name from its parent. Errors travel up as
 * plain errno values, the first one ending the walk, and only remove_tree turns them into a
 * Status.
 */
#include "support/tree_removal.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "support/os_error.hpp"
#include "support/posix_owners.hpp"

namespace ruvo {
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
        // readdir reports both the end of the listing and a failure as null; only a cleared errno
        // tells them apart.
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
            // An entry gone since it was listed is already what this removal wants, so it is
            // skipped.
            if (errno == ENOENT) continue;
            return errno;
        }
        if (S_ISDIR(st.st_mode)) {
            OwnedFd child(::openat(dir_fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child.get() < 0) return errno;
            // The subfolder is emptied first because AT_REMOVEDIR removes only an empty folder.
            if (const int error = remove_contents(child.get())) return error;
            if (::unlinkat(dir_fd, entry->d_name, AT_REMOVEDIR) != 0) return errno;
        } else if (::unlinkat(dir_fd, entry->d_name, 0) != 0 && errno != ENOENT) {
            return errno;
        }
    }
}

// The whole removal, answering 0 or the error number of its first failure.
int remove_tree_error(const std::string& path) {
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

}  // namespace

Status remove_tree(const std::string& path) {
    if (const int error_number = remove_tree_error(path)) return os_failure(error_number);
    return success();
}

}  // namespace ruvo
