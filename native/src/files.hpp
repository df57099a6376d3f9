#pragma once
// File access shared by every command that reads or writes the writer's files.
// Failures carry only the reason text; each command adds its own lead-in.
#include <initializer_list>
#include <string>
#include <string_view>

#include "result.hpp"

namespace ruvo {

// Appends components by the one joining rule of the program: a component that
// begins with "/" replaces the path so far; otherwise a "/" goes in between unless
// the path is empty or already ends with "/". Nothing is normalised.
std::string join_path(std::string_view first, std::initializer_list<std::string_view> rest);

inline constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";
inline constexpr std::string_view kShortWrite = "failed to write whole buffer";

// The whole file as UTF-8 text.
Result<std::string> read_text_file(const std::string& path);

// Creates or truncates the file and writes the whole text (mode 0666 less umask).
Status write_file_in_place(const std::string& path, std::string_view text);

// Rewrites a file without ever leaving a shortened or broken one behind: when the
// path (links followed) is an existing regular file, the text goes to a hidden
// temporary file beside it, is flushed, given the old permission bits and renamed
// over it; links on the way stay links. Any other target is written in place.
Status replace_file(const std::string& path, std::string_view text);

// Status query that follows links; false when the path cannot be examined.
bool path_exists(const std::string& path);
bool is_directory(const std::string& path);
bool is_regular_file(const std::string& path);

}  // namespace ruvo
