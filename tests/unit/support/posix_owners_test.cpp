/*
 * Tests the descriptor owners OwnedFd and OwnedDir against real descriptors, checking with fcntl
 * whether each is still open after the owner ends by its scope, release, move construction, move
 * assignment, reset or close. The point is that exactly one owner closes a descriptor, once, and
 * that an owner left empty by a release or move closes nothing.
 */
#include "support/posix_owners.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

#include "support/os_error.hpp"

namespace ruvo {
namespace {

// F_GETFD fails for a number that is not an open descriptor, so an answer other than -1 means it
// is still open.
bool is_open(int fd) { return fd >= 0 && ::fcntl(fd, F_GETFD) != -1; }

int open_null() {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    return fd;
}

TEST(PosixOwners, AFileDescriptorIsClosedOnEveryWayOut) {
    int fd = open_null();
    { OwnedFd owner(fd); }
    EXPECT_FALSE(is_open(fd)) << "at the end of the scope";

    fd = open_null();
    {
        OwnedFd owner(fd);
        // Release hands the descriptor back and leaves the owner at -1, so its destructor closes
        // nothing.
        EXPECT_EQ(owner.release(), fd);
        EXPECT_EQ(owner.get(), -1);
    }
    EXPECT_TRUE(is_open(fd)) << "once released";
    ::close(fd);

    fd = open_null();
    {
        OwnedFd first(fd);
        OwnedFd moved(std::move(first));
        // A moved-from owner holds -1 and so does not close what the new owner holds.
        EXPECT_EQ(first.get(), -1);
        EXPECT_EQ(moved.get(), fd);
        EXPECT_TRUE(is_open(fd)) << "moved to another owner";
    }
    EXPECT_FALSE(is_open(fd)) << "by the owner it moved to";

    fd = open_null();
    const int other = open_null();
    {
        OwnedFd target(fd);
        OwnedFd source(other);
        // Move assignment closes the descriptor the target held before taking over the source's.
        target = std::move(source);
        EXPECT_FALSE(is_open(fd)) << "the one a move replaces";
        EXPECT_TRUE(is_open(other));
        EXPECT_EQ(target.get(), other);
        EXPECT_EQ(source.get(), -1);
    }
    EXPECT_FALSE(is_open(other));

    fd = open_null();
    OwnedFd reset(fd);
    reset.reset();
    EXPECT_FALSE(is_open(fd)) << "by reset";
    EXPECT_EQ(reset.get(), -1);

    fd = open_null();
    OwnedFd closed(fd);
    // close reports what close(2) answered as a Status and leaves the owner empty; an owner
    // holding nothing answers EBADF.
    EXPECT_TRUE(closed.close().ok()) << "close answers what close answers";
    EXPECT_FALSE(is_open(fd));
    EXPECT_EQ(closed.get(), -1);
    EXPECT_EQ(OwnedFd().close().error(), os_error_text(EBADF)) << "nothing owned";
}

TEST(PosixOwners, AFolderStreamIsClosedWithItsDescriptor) {
    DIR* dir = ::opendir("/");
    ASSERT_NE(dir, nullptr);
    // The stream is checked through dirfd, since closing the DIR also closes the descriptor that
    // dirfd returned.
    int fd = ::dirfd(dir);
    { OwnedDir owner(dir); }
    EXPECT_FALSE(is_open(fd)) << "at the end of the scope";

    dir = ::opendir("/");
    ASSERT_NE(dir, nullptr);
    fd = ::dirfd(dir);
    DIR* other = ::opendir("/");
    ASSERT_NE(other, nullptr);
    const int other_fd = ::dirfd(other);
    {
        OwnedDir target(dir);
        OwnedDir source(other);
        target = std::move(source);
        EXPECT_FALSE(is_open(fd)) << "the one a move replaces";
        EXPECT_EQ(target.get(), other);
        EXPECT_EQ(source.get(), nullptr);
        OwnedDir moved(std::move(target));
        EXPECT_EQ(target.get(), nullptr);
        EXPECT_TRUE(is_open(other_fd));
    }
    EXPECT_FALSE(is_open(other_fd)) << "by the owner it moved to";

    dir = ::opendir("/");
    ASSERT_NE(dir, nullptr);
    {
        OwnedDir owner(dir);
        EXPECT_EQ(owner.release(), dir);
    }
    // A released stream is the caller's to close, here with closedir.
    EXPECT_TRUE(is_open(::dirfd(dir))) << "once released";
    ::closedir(dir);
}

}  // namespace
}  // namespace ruvo
