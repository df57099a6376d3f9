/*
 * Builds the program's paths and answers questions about them. join_path is the one joining rule,
 * and user_base_folder uses it while falling back from an environment variable to HOME and then to
 * the password entry that password_home reads. path_status is the one stat call behind
 * path_exists, is_directory and is_regular_file, and make_folders leans on is_directory to accept
 * a folder that already exists.
 */
#include "support/paths.hpp"

#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "support/os_error.hpp"

namespace ruvo {
namespace {

// The reentrant lookup: another thread may read the password database meanwhile.
std::optional<std::string> password_home() {
    // sysconf answers -1 where the system sets no bound, so 16384 bytes are tried first.
    long size_hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_hint > 0 ? static_cast<size_t>(size_hint) : 16384);
    for (;;) {
        struct passwd entry;
        struct passwd* found = nullptr;
        const int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        // On ERANGE the buffer doubles, from 16384 to 32768 and so on up to 1 MiB; an ERANGE at
        // that size falls through to the check below and gives none.
        if (rc == ERANGE && buffer.size() < (size_t{1} << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') return std::nullopt;
        return std::string(found->pw_dir);
    }
}

}  // namespace

std::string join_path(std::string_view first, std::initializer_list<std::string_view> rest) {
    std::string path(first);
    for (std::string_view part : rest) {
        // join_path("a", {"b", "/c", "d"}) gives "a/b", then "/c", then "/c/d". An empty component
        // still adds the slash, so "a" and "" give "a/".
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
    // A relative value of the variable is passed over as if it were unset.
    if (const char* set = ::getenv(variable); set && set[0] == '/') return std::string(set);
    if (const char* home = ::getenv("HOME"); home && home[0] != '\0') return join_path(home, {below_home});
    if (auto home = password_home()) return join_path(*home, {below_home});
    return std::nullopt;
}

Result<struct stat> path_status(const std::string& path) {
    // Checked before stat, since c_str would end the name at the NUL and a different path would be
    // examined.
    if (holds_nul(path)) return fail(std::string(kNulInPath));
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return os_failure(errno);
    return st;
}

bool path_exists(const std::string& path) { return path_status(path).ok(); }

bool is_directory(const std::string& path) {
    const Result<struct stat> st = path_status(path);
    return st && S_ISDIR(st->st_mode);
}

bool is_regular_file(const std::string& path) {
    const Result<struct stat> st = path_status(path);
    return st && S_ISREG(st->st_mode);
}

int make_folders(const std::string& path, mode_t mode) {
    if (path.empty()) return 0;
    if (::mkdir(path.c_str(), mode) == 0) return 0;
    int error_number = errno;
    // Any other error, such as the folder already existing, counts as success only when a folder
    // (links followed) is there now.
    if (error_number != ENOENT) return is_directory(path) ? 0 : error_number;
    size_t end = path.size();
    while (end > 0 && path[end - 1] == '/') --end;
    // Trailing slashes are skipped first: for "a/b/c/" the parent is "a/b". A slash at index 0
    // means the parent is the root, which is not created.
    const size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
    if (slash != std::string::npos && slash > 0) {
        if (int parent = make_folders(path.substr(0, slash), mode); parent != 0) return parent;
    }
    // Tried again once the parents exist; a folder made meanwhile by another process still counts
    // as success.
    if (::mkdir(path.c_str(), mode) == 0) return 0;
    error_number = errno;
    return is_directory(path) ? 0 : error_number;
}

}  // namespace ruvo
