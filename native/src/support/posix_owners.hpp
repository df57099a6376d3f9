#pragma once
// The owners of the POSIX handles the program opens: a file descriptor and a
// folder stream. Each closes its handle on every path out of a scope, so that no
// early return leaks one into a child process or past the descriptor limit.
#include <dirent.h>

#include "support/result.hpp"

namespace ruvo {

// Owns one file descriptor; -1 owns nothing.
class OwnedFd {
public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : fd_(fd) {}
    ~OwnedFd() { reset(); }
    OwnedFd(OwnedFd&& other) noexcept : fd_(other.release()) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset();
    // Closing is part of a write: a deferred write error surfaces here, as the
    // OS error text of what close answers.
    Status close();

private:
    int fd_ = -1;
};

// Owns one open folder stream and the descriptor under it; null owns nothing.
class OwnedDir {
public:
    OwnedDir() = default;
    explicit OwnedDir(DIR* dir) : dir_(dir) {}
    ~OwnedDir() { reset(); }
    OwnedDir(OwnedDir&& other) noexcept : dir_(other.release()) {}
    OwnedDir& operator=(OwnedDir&& other) noexcept {
        if (this != &other) {
            reset();
            dir_ = other.release();
        }
        return *this;
    }
    DIR* get() const { return dir_; }
    DIR* release() {
        DIR* const dir = dir_;
        dir_ = nullptr;
        return dir;
    }
    void reset();

private:
    DIR* dir_ = nullptr;
};

}  // namespace ruvo
