/*
 * Releases owned handles: reset closes quietly and empties the owner, while close also reports a
 * failed close.
 */
#include "support/posix_owners.hpp"

#include <errno.h>
#include <unistd.h>

#include "support/os_error.hpp"

namespace ruvo {

void OwnedFd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Status OwnedFd::close() {
    // The owner is emptied before closing, so the destructor never closes the descriptor again.
    if (::close(release()) != 0) return os_failure(errno);
    return success();
}

void OwnedDir::reset() {
    if (dir_) ::closedir(dir_);
    dir_ = nullptr;
}

}  // namespace ruvo
