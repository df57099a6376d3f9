#pragma once
// Helpers shared by the unit tests: real temporary folders and the real handler.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/commands.hpp"

namespace ruvo::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);
void make_dirs(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> folder_entries(const std::string& folder);

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);  // null value: unset
    ~ScopedEnv();

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

// Waits, within a generous bound, until no running process has the id: it is
// gone, or a zombie waiting for its parent. Answers whether that came.
bool wait_until_gone(int pid);

// Runs `check` in a forked child whose files may not grow beyond `limit` bytes
// (writes past it fail with EFBIG); answers true when `check` returned true there.
bool in_child_with_file_size_limit(long limit, const std::function<bool()>& check);

// The ordinary user that unprivileged children become when the tests run as root.
inline constexpr unsigned kNobody = 65534;

// Runs `body` as in_bounded_child does, but as an ordinary user: a child of a
// root test first becomes kNobody, so that permission bits stop writes as they
// stop the writer's. With a `file_size_limit` above 0 its files may not grow
// beyond it (writes past it fail with EFBIG). Answers "<no ordinary user>" when
// the child could not become that user.
std::string in_unprivileged_child(const std::function<std::string()>& body, long file_size_limit = 0,
                                  int deadline_ms = 30000);

// The shared corpus of real Hugo content: the folder RUVO_CORPUS names, or else
// ../shared/corpus beside the checkout. None when it is not there; when
// RUVO_CORPUS is set (CI sets it) and names no folder, the calling test fails too.
std::optional<std::string> corpus_root();
// Why a test that needs the corpus did not run, in one line.
std::string no_corpus_text();
// Runs `body` in a forked child that is killed at a deadline and, outside
// sanitizer builds (whose shadow memory needs the address space), may not map
// more than `address_space` bytes. Answers what `body` returned, or a text in
// angle brackets telling how the child ended instead ("<deadline>", "<signal 6>").
std::string in_bounded_child(const std::function<std::string()>& body, int deadline_ms = 10000,
                             size_t address_space = size_t{2} << 30);

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// This process's resident memory now and at its peak (VmRSS, VmHWM), in kB; 0
// when unknown. A forked child's peak starts at what it holds when forked.
long resident_kilobytes();
long peak_kilobytes();

// What a forked child answered when it ran `body` under a deadline and an
// address-space limit of its present size plus `extra_memory` bytes (no memory
// limit under AddressSanitizer, whose shadow memory it would refuse).
// `finished` is false when the child ran past the deadline (it is then killed),
// crashed or died of the limit; `text` then says how it ended, as in_bounded_child does.
struct ChildAnswer {
    bool finished = false;
    std::string text;
};
ChildAnswer in_child_with_limits(int deadline_ms, long extra_memory, const std::function<std::string()>& body);

// YAML lines of nested aliases, each level holding nine of the one before:
// a0 is the text lol, a<n> stands for 9^n copies of it (in flow sequences, or in
// flow mappings with the keys k1 to k9).
std::string nested_aliases(int levels, bool mappings = false, std::string_view indent = "");

struct Answer {
    bool handled = false;
    bool ok = false;
    std::string json;  // the JSON text handed to the page
};

// Calls handle_command with the given JSON arguments text, as the bridge would.
Answer invoke(std::string_view command, std::string_view arguments_json = "{}");

// The JSON text of a string, for comparing failure answers.
inline std::string quoted(std::string_view text) { return json_string(text); }

}  // namespace ruvo::test
