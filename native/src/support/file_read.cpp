#include "support/file_read.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "support/os_error.hpp"
#include "support/paths.hpp"
#include "support/posix_owners.hpp"
#include "support/text_memory.hpp"
#include "support/utf8.hpp"

namespace ruvo {
namespace {

// Only a regular file is read whole; a folder answers as reading it would.
Status readable_kind(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return success();
    return os_failure(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
}

// The one bounded read behind whole-file and prefix reads.
Result<std::string> read_text(const std::string& path, size_t limit, const PrefixEnd* prefix_end) {
    if (holds_nul(path)) return fail(std::string(kNulInPath));
    // By type first: opening a FIFO for reading would wait for a writer, and a
    // device may never end.
    Result<struct stat> found = path_status(path);
    if (!found) return std::move(found).take_error();
    struct stat st = *found;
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
    // A prefix may end long before what the file claims, so it starts with at
    // most a block (less for a shorter file) and is never refused for the size
    // claimed.
    constexpr size_t kBlock = 65536;
    const size_t size_claimed = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    const size_t claimed = prefix_end ? 0 : size_claimed;
    if (claimed > limit) return os_failure(EFBIG);
    std::string data;
    const auto grow_to = [&data](size_t size) {
        reserve_text(data, size);
        data.resize(size);
    };
    if (claimed > 0) {
        grow_to(claimed + 1);
    } else {
        grow_to(size_claimed > 0 ? std::min(size_claimed + 1, kBlock) : kBlock);
    }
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

}  // namespace ruvo
