// runner_bench_writer BYTES: writes BYTES to standard output and BYTES to standard
// error, alternating blocks, so that both pipes fill together.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    size_t remaining = std::strtoull(argv[1], nullptr, 10);
    const std::string out(65536, 'o');
    const std::string err(65536, 'e');
    while (remaining > 0) {
        const size_t n = remaining < out.size() ? remaining : out.size();
        if (!write_all(STDOUT_FILENO, out.data(), n) || !write_all(STDERR_FILENO, err.data(), n)) return 1;
        remaining -= n;
    }
    return 0;
}
