#pragma once
// A small node model of a YAML stream, built from libyaml's event parser.
//
// Every node of a stream lives in the stream's own arena and is referred to by a
// plain pointer, so an alias is the very node that carries its anchor: a copy in
// meaning, shared in memory. That keeps alias-heavy input linear in size and
// lets the whole tree be dropped without recursion, however deep it is nested.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ruvo::yaml {

// A place in the text, all counted from 0: `index` in characters (not bytes)
// from the start of the text, `line` and `column` as libyaml counts them.
struct Mark {
    size_t index = 0;
    size_t line = 0;
    size_t column = 0;
};

enum class Kind { Scalar, Sequence, Mapping };
enum class ScalarStyle { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

inline constexpr std::string_view kTagBool = "tag:yaml.org,2002:bool";
inline constexpr std::string_view kTagInt = "tag:yaml.org,2002:int";
inline constexpr std::string_view kTagFloat = "tag:yaml.org,2002:float";
inline constexpr std::string_view kTagNull = "tag:yaml.org,2002:null";
inline constexpr std::string_view kTagStr = "tag:yaml.org,2002:str";

struct Node;

// One entry of a mapping. The marks are those of this occurrence in the text:
// when key or value is an alias they differ from the marks of the shared node.
struct Entry {
    const Node* key = nullptr;
    const Node* value = nullptr;
    Mark key_start, key_end;
    Mark value_start, value_end;
};

struct Node {
    Kind kind = Kind::Scalar;
    ScalarStyle style = ScalarStyle::Plain;  // scalars only
    bool flow = false;                       // collections only: written in flow style
    std::string tag;                         // as resolved by libyaml; empty when untagged
    std::string anchor;                      // empty when the node has none
    std::string value;                       // scalars only
    std::vector<const Node*> items;          // sequences only
    std::vector<Entry> entries;              // mappings only, in file order
    Mark start, end;
    // What the node would be with every alias in it copied out: its node count
    // and the bytes of all its scalars. The reader refuses a stream whose aliases
    // would copy out more than a fixed budget, so no walk that follows aliases
    // (typing, comparing, writing) can be made to run without end.
    std::uint64_t expanded_nodes = 1;
    std::uint64_t expanded_bytes = 0;
    // Equal values have equal hashes, whatever the order of a mapping's entries.
    std::uint64_t hash = 0;
};

// Where an alias stood and which node it stands for.
struct AliasUse {
    std::string name;
    Mark start, end;
    const Node* target = nullptr;
};

// The first key found repeated in one mapping: the key node and where the
// value of its repeat begins.
struct DuplicateKey {
    const Node* key = nullptr;
    Mark value_start;
};

struct Document {
    const Node* root = nullptr;  // never null: an empty document is an empty plain scalar
    Mark start, end;
    bool explicit_start = false;  // began with a "---" line
    bool explicit_end = false;    // ended with a "..." line
    std::vector<AliasUse> aliases;  // in file order
    std::optional<DuplicateKey> duplicate_key;  // found when its entry was complete
};

class Stream {
public:
    Stream() = default;
    Stream(Stream&&) = default;
    Stream& operator=(Stream&&) = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    std::vector<Document> documents;

    // Used by the reader while it builds the stream.
    Node& new_node() {
        if (arena_.empty() || used_ == chunk_size_) {
            // Chunks grow with the stream: a short front matter takes one small
            // allocation, a long one a few large ones instead of one per node.
            if (!arena_.empty() && chunk_size_ < kLargestChunk) chunk_size_ *= 2;
            arena_.push_back(std::make_unique<Node[]>(chunk_size_));
            used_ = 0;
        }
        return arena_.back()[used_++];
    }

private:
    static constexpr size_t kLargestChunk = 4096;
    std::vector<std::unique_ptr<Node[]>> arena_;  // owns every node; a chunk never moves
    size_t chunk_size_ = 16;
    size_t used_ = 0;
};

// A stream that is not well-formed: the reader's description of the fault and
// where it was found.
struct SyntaxError {
    std::string description;  // "while parsing a block mapping, did not find expected key"
    Mark mark;
};

// Reads the whole stream; every document must be well-formed, and an alias must
// follow its anchor. The text is taken as UTF-8 whatever its first bytes are.
// Collections nested more than 1000 deep are refused ("recursion limit exceeded"):
// libyaml slows down quadratically with the depth of flow collections. A stream
// whose aliases, copied out, would add more than kAliasNodeBudget nodes or
// kAliasByteBudget bytes of scalar text is refused at the alias that crosses the
// budget ("alias expansion limit exceeded"): a few hundred bytes of nested aliases
// could otherwise stand for gigabytes.
inline constexpr std::uint64_t kAliasNodeBudget = 1'000'000;
inline constexpr std::uint64_t kAliasByteBudget = std::uint64_t{64} << 20;
std::variant<Stream, SyntaxError> read_stream(std::string_view text);

// The description followed by " at byte N line L column C", counted from 1 for
// line and column.
std::string describe(const SyntaxError& error);

// ---- Typed values of scalars. ----

struct Null {
    bool operator==(const Null&) const = default;
};
struct Float {
    double value = 0;
    std::string text;  // as written
};
using Scalar = std::variant<Null, bool, std::int64_t, Float, std::string>;

// The value of an untagged plain scalar's text, typed as classify_plain
// (yaml_scalars.hpp) tells: null, boolean, integer, floating-point number, or
// else the text itself.
Scalar resolve_plain(std::string_view text);

// The typed value of a scalar node, its style and tag considered.
Scalar scalar_value(const Node& node);

// The text a mapping key becomes; none for a sequence or mapping key.
std::optional<std::string> key_text(const Node& key);

// Whether two nodes are the same YAML value (typed scalars, sequences item by
// item, mappings as sets of entries). Shared nodes are compared once and mapping
// entries are matched through their hashes, so the time stays linear in the
// nodes as they stand in the text rather than in their copied-out size.
bool same_value(const Node& a, const Node& b);

// A key in debug form: String("a"), Integer(5), Real("1.5"), Boolean(true), Null.
// A form longer than kDebugFormLimit bytes is cut there and ends in "...".
inline constexpr size_t kDebugFormLimit = 1024;
std::string debug_form(const Node& key);

}  // namespace ruvo::yaml
