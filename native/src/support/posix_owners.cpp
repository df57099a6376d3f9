#include "support/posix_owners.hpp"

#include <unistd.h>

namespace ruvo {

void OwnedFd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int OwnedFd::close() { return ::close(release()); }

void OwnedDir::reset() {
    if (dir_) ::closedir(dir_);
    dir_ = nullptr;
}

}  // namespace ruvo
