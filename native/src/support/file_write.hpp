#pragma once
// Writing the writer's files: in place, or by replacing them whole through a
// temporary. Failures carry only the reason text; each command adds its own
// lead-in.
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace ruvo {

inline constexpr std::string_view kShortWrite = "failed to write whole buffer";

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

// The ways of a replace that the file systems of the test machines never make
// it take, for the tests to ask for; the program's own saves ask for none.
struct ReplaceTrial {
    // Acts as on a file system without unnamed files (vfat, some network ones).
    bool without_unnamed_files = false;
    // Called with the temporary's path just before it is renamed over the
    // target; a failure it answers is taken as the rename's.
    std::function<Status(const std::string& temporary)> before_rename;
};

// Rewrites a file without ever leaving a shortened or broken one behind: when the
// path (links followed) is an existing regular file, the text goes to an unnamed
// file in its folder, is flushed, given the old permission bits (and owner where
// allowed), linked to a temporary name and renamed over it, so that a killed save
// leaves nothing behind; links on the way stay links. Where the filesystem has no
// unnamed files, a named temporary file takes its place. Where the folder may not
// be written, the file is rewritten in place as write_file_in_place does. Any
// other target is written in place.
// The temporaries of one target have a few names of their own, derived from the
// target's name, and every save of it (or creation of it) first removes what an
// earlier save killed part-way left under them, without listing the folder.
// Only a file that carries the program's mark (kTemporaryMark) and whose lock
// nobody holds is removed: a save that another copy of the program still writes
// stays, and so does a writer's file that merely has such a name. A file system
// that keeps no extended attributes cannot carry the mark; there a killed save's
// temporary stays, hidden and never staged, and later saves use another name.
Status replace_file(const std::string& path, std::string_view text, const ReplaceTrial& trial = {});
// The same for a text given in parts, written one after the other as one file,
// so that a long text need not be joined to its head first.
Status replace_file(const std::string& path, std::initializer_list<std::string_view> parts,
                    const ReplaceTrial& trial = {});

// The temporary beside a target is named kTemporaryPrefix, a fixed number of
// letters and digits, and kTemporarySuffix: hidden, never ending in ".md", and of
// one short length whatever the target is called, so that every name its folder
// can hold can also be saved.
inline constexpr std::string_view kTemporaryPrefix = ".ruvo-";
inline constexpr std::string_view kTemporarySuffix = ".tmp";
inline constexpr size_t kTemporaryNameLetters = 12;
// True for a name of that form, the folder not included.
bool is_temporary_name(std::string_view name);
// The name (no folder) that a save of the file called `target_name` tries in its
// `attempt`-th place for its temporary. A save takes the first one free and
// looks for leftovers under the first kLeftoverNames of them; only several saves
// of one file at once, or names held by files that are not the program's, take
// it past those.
std::string temporary_name(std::string_view target_name, int attempt);
inline constexpr int kLeftoverNames = 4;
// The extended attribute that marks a file as the temporary of a save before a
// byte of its text is written (an unnamed file before it has a name); it is
// taken off the file again once the file is the target.
inline constexpr const char* kTemporaryMark = "user.ruvo.temporary";
// The glob patterns of one path component that match the temporaries of a save:
// that form, and the longer one (".NAME.ruvo-" and six letters) of earlier
// versions of the program, whose killed saves may have left one too.
std::vector<std::string> temporary_name_globs();

}  // namespace ruvo
