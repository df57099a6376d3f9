#pragma once
// File access shared by every command that reads or writes the writer's files.
// Failures carry only the reason text; each command adds its own lead-in.
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// An article's file, "content/SECTION/FILE" below the site root by the joining
// rule; an empty root gives the path relative to the root.
std::string article_path(std::string_view root, std::string_view section, std::string_view file_name);

inline constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";
inline constexpr std::string_view kShortWrite = "failed to write whole buffer";

// Bounds on what one whole-file read keeps in memory. Files arrive with cloned
// sites; a link to a device or a file that never ends must not exhaust memory.
inline constexpr size_t kArticleSizeLimit = size_t{512} << 20;
inline constexpr size_t kConfigSizeLimit = size_t{16} << 20;

// The whole file as UTF-8 text. Links are followed; a folder is refused with
// EISDIR and anything else that is not a regular file (a device, a FIFO, a
// socket) with EINVAL, before a byte is read. A file longer than `limit` bytes,
// or one that never ends, is refused with EFBIG.
Result<std::string> read_text_file(const std::string& path, size_t limit);

// Tells from the bytes read so far how long the wanted start of a file is, or
// npos while it needs more. Called after every read with everything read.
using PrefixEnd = std::function<size_t(std::string_view read_so_far)>;

// The start of a file that `prefix_end` asks for (the whole file when it never
// answers), by the rules of read_text_file: the same refusals by type, and
// EFBIG when the start is longer than `limit` bytes or does not end within it.
// Only the start must be UTF-8; the rest is never read.
Result<std::string> read_text_prefix(const std::string& path, size_t limit, const PrefixEnd& prefix_end);

// Creates the file (mode 0666 less umask) or rewrites it in its place, and writes
// the whole text. A FIFO is opened without waiting for a reader. A file this call
// created is removed again when writing it fails. An existing regular file is
// never left shortened or mixed: room for the new text is reserved before a byte
// of it changes, and when writing still fails part-way the old bytes are written
// back before the answer, whose reason then ends with kOldTextRestored (or with
// kOldTextNotRestored and why).
Status write_file_in_place(const std::string& path, std::string_view text);

inline constexpr std::string_view kOldTextRestored = ". Isi lama file telah dipulihkan.";
inline constexpr std::string_view kOldTextNotRestored = ". Isi lama file tidak dapat dipulihkan: ";

// Rewrites a file without ever leaving a shortened or broken one behind: when the
// path (links followed) is an existing regular file, the text goes to an unnamed
// file in its folder, is flushed, given the old permission bits (and owner where
// allowed), linked to a temporary name and renamed over it, so that a killed save
// leaves nothing behind; links on the way stay links. Where the filesystem has no
// unnamed files, a named temporary file takes its place. Where the folder may not
// be written, the file is rewritten in place as write_file_in_place does. Any
// other target is written in place.
// Every save first removes the temporaries that earlier saves, killed part-way,
// left in the target's folder; a temporary is locked while its save runs, so one
// that a save in another copy of the program is still writing stays.
Status replace_file(const std::string& path, std::string_view text);
// The same for a text given in parts, written one after the other as one file,
// so that a long text need not be joined to its head first.
Status replace_file(const std::string& path, std::initializer_list<std::string_view> parts);

// The temporary beside a target is named kTemporaryPrefix, a fixed number of
// random letters and digits, and kTemporarySuffix: hidden, never ending in ".md",
// and of one short length whatever the target is called, so that every name its
// folder can hold can also be saved.
inline constexpr std::string_view kTemporaryPrefix = ".ruvo-";
inline constexpr std::string_view kTemporarySuffix = ".tmp";
inline constexpr size_t kTemporaryRandomLetters = 12;
// True for a name of that form, the folder not included.
bool is_temporary_name(std::string_view name);
// The glob patterns of one path component that match the temporaries of a save:
// that form, and the longer one (".NAME.ruvo-" and six letters) of earlier
// versions of the program, whose killed saves may have left one too.
std::vector<std::string> temporary_name_globs();

// For tests only: makes the replace take the ways that the file systems of the
// test machines never make it take. The program itself never sets it.
struct ReplaceTrial {
    // Acts as on a file system without unnamed files (vfat, some network ones).
    bool without_unnamed_files = false;
    // Called with the temporary's path just before it is renamed over the
    // target; an answer other than 0 is taken as the rename's error number.
    std::function<int(const std::string& temporary)> before_rename;
};
// Sets the trial for every replace that follows; a default one ends it.
void set_replace_trial(ReplaceTrial trial);

// Status query that follows links; false when the path cannot be examined.
bool path_exists(const std::string& path);
bool is_directory(const std::string& path);
bool is_regular_file(const std::string& path);

// Removes the folder at `path` and everything below it. Every entry is opened
// relative to its parent and without following links, so a link anywhere in the
// tree, `path` itself included, is removed itself and whatever it points to
// stays untouched. Anything at `path` but a folder or a link stays and counts as
// a failure with the not-a-directory error. Stops at the first failure; answers
// 0 or its error number.
int remove_tree(const std::string& path);

}  // namespace ruvo
