#pragma once
// Paths by the program's one joining rule, the per-user base folders, and the
// status of a path.
#include <sys/stat.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace ruvo {

// Appends components by the one joining rule of the program: a component that
// begins with "/" replaces the path so far; otherwise a "/" goes in between unless
// the path is empty or already ends with "/". Nothing is normalised.
std::string join_path(std::string_view first, std::initializer_list<std::string_view> rest);

// The name under /proc by which this process reaches its open descriptor `fd`
// ("/proc/self/fd/N"): opening it gives a description of its own, linking it
// gives an unnamed file a name.
std::string descriptor_path(int fd);

// A per-user base folder by the desktop's one rule, for the settings and the web
// view's data alike: the environment variable `variable` when it holds an
// absolute path; else HOME, when set and not empty, joined with `below_home`;
// else the home folder of the real user's password entry, when it has one,
// joined with `below_home`; else none.
std::optional<std::string> user_base_folder(const char* variable, std::string_view below_home);

// The status of what the path names, links followed, or why it cannot be had.
Result<struct stat> path_status(const std::string& path);

// Status queries that follow links; false when the path cannot be examined.
bool path_exists(const std::string& path);
bool is_directory(const std::string& path);
bool is_regular_file(const std::string& path);

// Creates the folder and every missing parent (`mode` less the umask); a folder
// that already exists, also one made meanwhile by another copy of the program,
// is fine. Answers 0, or the error number of the step that failed.
int make_folders(const std::string& path, mode_t mode);

}  // namespace ruvo
