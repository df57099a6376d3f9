/*
 * Parses YAML text through libyaml's event API into a Stream of documents, whose node trees
 * aliases may share. It then answers questions about those nodes: resolved scalar values, key
 * texts, structural equality and a bounded debug form. read_stream pulls one event at a time and
 * hands each to a Builder. The Builder keeps a stack of open collections and attaches each
 * finished node to its parent or as the document's root; it also records anchors per document and
 * alias uses, and notes each document's first repeated key. Every finished node carries a
 * structural hash and its expanded size: hashes let repeat detection and Comparer skip pairs that
 * cannot be equal, and sizes charge aliases against a stream-wide budget.
 */
#include "content/yaml_nodes.hpp"

#include <yaml.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "content/yaml_scalars.hpp"
#include "support/json_describe.hpp"
#include "support/json_text.hpp"
#include "support/text_rules.hpp"
#include "support/utf8.hpp"

namespace ruvo::yaml {
namespace {

// ---- libyaml owners. ----

class Parser {
public:
    // ok_ records whether initialization succeeded. The destructor deletes the parser only in that
    // case, and read_stream refuses a parser that is not ok.
    Parser() : ok_(yaml_parser_initialize(&parser_) != 0) {}
    ~Parser() {
        if (ok_) yaml_parser_delete(&parser_);
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    bool ok() const { return ok_; }
    yaml_parser_t* get() { return &parser_; }

private:
    yaml_parser_t parser_{};
    bool ok_;
};

class Event {
public:
    Event() = default;
    ~Event() { clear(); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    // filled_ is set only by a successful parse, so an event libyaml did not fill is never
    // deleted. next() frees the previous event before asking for another.
    void clear() {
        if (filled_) yaml_event_delete(&event_);
        filled_ = false;
    }
    bool next(yaml_parser_t* parser) {
        clear();
        filled_ = yaml_parser_parse(parser, &event_) != 0;
        return filled_;
    }
    const yaml_event_t& operator*() const { return event_; }
    const yaml_event_t* operator->() const { return &event_; }

private:
    yaml_event_t event_{};
    bool filled_ = false;
};

Mark mark_of(const yaml_mark_t& m) { return Mark{m.index, m.line, m.column}; }

std::string text_of(const yaml_char_t* chars) {
    // An absent tag or anchor arrives as a null pointer and becomes the empty string, which is how
    // the rest of this code tests for absence.
    return chars ? std::string(reinterpret_cast<const char*>(chars)) : std::string();
}

// The reader reports a bad character by its byte offset only; this finds its
// place the way the scanner counts: characters, and lines broken by CR LF,
// CR, LF, NEL, LS and PS. The bytes before it are valid UTF-8: the reader
// stopped at the first that were not.
Mark mark_at_byte(std::string_view text, size_t offset) {
    Mark mark;
    size_t pos = 0;
    // An offset past the end is clamped, so the walk never reads beyond the text.
    offset = std::min(offset, text.size());
    while (pos < offset) {
        const char32_t c = next_code_point(text, pos);
        ++mark.index;
        if (c == '\r' && pos < offset && text[pos] == '\n') {
            ++pos;  // one line break
            ++mark.index;
        }
        if (is_line_break(c)) {
            ++mark.line;
            mark.column = 0;
        } else {
            ++mark.column;
        }
    }
    return mark;
}

SyntaxError parser_error(yaml_parser_t* parser, std::string_view text) {
    SyntaxError error;
    if (parser->error == YAML_MEMORY_ERROR) {
        error.description = "memory error";
    } else {
        // The description is libyaml's context and problem joined by a comma, or just the problem
        // when there is no context.
        const char* problem = parser->problem ? parser->problem : "unknown error";
        if (parser->context) {
            error.description = parser->context;
            error.description += ", ";
        }
        error.description += problem;
    }
    // Reader errors carry only a byte offset, so their place is recounted from the text; all other
    // errors carry a ready mark.
    error.mark = parser->error == YAML_READER_ERROR ? mark_at_byte(text, parser->problem_offset)
                                                     : mark_of(parser->problem_mark);
    return error;
}

// The key of a scalar for finding repeats in one mapping; none when the value
// never equals anything (NaN).
std::optional<std::string> scalar_identity(const Node& node) {
    const Scalar value = scalar_value(node);
    // A one-letter prefix keeps kinds apart: integer 1 is "i1", the string "1" is "s1", and null
    // is "n". Floats are keyed by their bits, so 1.0 and 1.00 share a key, while integer 1 does
    // not.
    switch (value.index()) {
        case 0:
            return std::string("n");
        case 1:
            return std::string(std::get<bool>(value) ? "b1" : "b0");
        case 2:
            return "i" + std::to_string(std::get<std::int64_t>(value));
        case 3: {
            double d = std::get<Float>(value).value;
            if (std::isnan(d)) return std::nullopt;
            if (d == 0) d = 0;  // -0 and 0 are one value
            std::uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            return "f" + std::to_string(bits);
        }
        default:
            return "s" + std::get<std::string>(value);
    }
}

// ---- Structural hashes. ----

std::uint64_t mix(std::uint64_t x) {
    // Spreads each input bit over the whole 64-bit result before hashes are combined by sums and
    // XORs below.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::uint64_t scalar_hash(const Node& node) {
    const auto identity = scalar_identity(node);
    return identity ? mix(std::hash<std::string>{}(*identity)) : 0x4E614E;  // NaN equals nothing anyway
}

// The value's hash is mixed on its own before it meets the key's, so the entries a: b and b: a get
// different hashes.
std::uint64_t entry_hash(const Entry& entry) { return mix(entry.key->hash ^ mix(entry.value->hash + 1)); }

// The hash and copied-out size of a finished collection, from those of its children.
void summarise(Node& node) {
    // A collection counts itself plus its children's expanded counts, and a child reached through
    // an alias is counted at every use. For example, a sequence of two aliases to a three-node
    // mapping counts 1 + 3 + 3 = 7 nodes.
    std::uint64_t nodes = 1, bytes = 0;
    if (node.kind == Kind::Sequence) {
        std::uint64_t hash = 0x5E9;
        for (const Node* item : node.items) {
            nodes += item->expanded_nodes;
            bytes += item->expanded_bytes;
            // The hash is chained, so [a, b] and [b, a] hash differently, matching Comparer's
            // item-by-item check of sequences.
            hash = mix(hash + item->hash);
        }
        node.hash = hash;
    } else {
        std::uint64_t sum = 0;  // order-free: a mapping is a set of entries
        for (const Entry& entry : node.entries) {
            nodes += entry.key->expanded_nodes + entry.value->expanded_nodes;
            bytes += entry.key->expanded_bytes + entry.value->expanded_bytes;
            sum += entry_hash(entry);
        }
        node.hash = mix(sum ^ 0x3A9);
    }
    node.expanded_nodes = nodes;
    node.expanded_bytes = bytes;
}

// libyaml's scanner takes time quadratic in the depth of flow collections, and
// the comparisons below recurse: nesting deeper than any front matter needs is
// refused instead of hanging or overflowing the stack.
constexpr size_t kMaxDepth = 1000;

// One open collection on the builder's stack, together with the keys its entries have used so far.
struct Frame {
    Node* node = nullptr;
    // Mappings: the key waiting for its value.
    const Node* key = nullptr;
    Mark key_start, key_end;
    // Each scalar key's identity maps to its entry's index. Collection keys are bucketed by hash,
    // and a match is confirmed with same_value.
    std::unordered_map<std::string, size_t> scalar_keys;
    std::unordered_multimap<std::uint64_t, size_t> collection_keys;  // by hash
};

enum class AliasOutcome { Attached, Undefined, OverBudget };

class Builder {
public:
    Builder(Stream& stream) : stream_(stream) {}

    void start_document(const yaml_event_t& event) {
        Document document;
        document.start = mark_of(event.start_mark);
        // libyaml marks a document start implicit when no --- was written.
        document.explicit_start = event.data.document_start.implicit == 0;
        stream_.documents.push_back(std::move(document));
        // Anchors belong to one document, so an alias naming an anchor from an earlier document
        // reports as undefined.
        anchors_.clear();
    }

    void end_document(const yaml_event_t& event) {
        Document& document = stream_.documents.back();
        document.end = mark_of(event.end_mark);
        document.explicit_end = event.data.document_end.implicit == 0;
    }

    void scalar(const yaml_event_t& event) {
        Node& node = stream_.new_node();
        node.kind = Kind::Scalar;
        const auto& data = event.data.scalar;
        node.value.assign(reinterpret_cast<const char*>(data.value), data.length);
        node.tag = text_of(data.tag);
        node.anchor = text_of(data.anchor);
        switch (data.style) {
            case YAML_SINGLE_QUOTED_SCALAR_STYLE: node.style = ScalarStyle::SingleQuoted; break;
            case YAML_DOUBLE_QUOTED_SCALAR_STYLE: node.style = ScalarStyle::DoubleQuoted; break;
            case YAML_LITERAL_SCALAR_STYLE: node.style = ScalarStyle::Literal; break;
            case YAML_FOLDED_SCALAR_STYLE: node.style = ScalarStyle::Folded; break;
            default: node.style = ScalarStyle::Plain; break;
        }
        node.start = mark_of(event.start_mark);
        node.end = mark_of(event.end_mark);
        node.expanded_bytes = node.value.size();
        node.hash = scalar_hash(node);
        // A later anchor with the same name replaces the earlier one, so an alias takes the
        // nearest anchor before it.
        if (!node.anchor.empty()) anchors_[node.anchor] = &node;
        attach(&node, node.start, node.end);
    }

    // False when the collection would nest too deep.
    bool start_collection(const yaml_event_t& event, Kind kind) {
        // frames_ holds one frame per open collection, so at most 1000 collections nest, and the
        // next one is refused.
        if (frames_.size() >= kMaxDepth) return false;
        Node& node = stream_.new_node();
        node.kind = kind;
        if (kind == Kind::Sequence) {
            node.tag = text_of(event.data.sequence_start.tag);
            node.anchor = text_of(event.data.sequence_start.anchor);
            node.flow = event.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE;
        } else {
            node.tag = text_of(event.data.mapping_start.tag);
            node.anchor = text_of(event.data.mapping_start.anchor);
            node.flow = event.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE;
        }
        node.start = mark_of(event.start_mark);
        Frame frame;
        frame.node = &node;
        frames_.push_back(std::move(frame));
        return true;
    }

    void end_collection(const yaml_event_t& event) {
        Node* node = frames_.back().node;
        // The frame is popped before attaching, so the finished collection goes to its parent's
        // frame or becomes the root.
        frames_.pop_back();
        node->end = mark_of(event.end_mark);
        summarise(*node);
        // Registered only now, so an alias inside its own anchored node finds no
        // anchor: the tree stays free of cycles.
        if (!node->anchor.empty()) anchors_[node->anchor] = node;
        attach(node, node->start, node->end);
    }

    AliasOutcome alias(const yaml_event_t& event) {
        const std::string name = text_of(event.data.alias.anchor);
        const auto found = anchors_.find(name);
        if (found == anchors_.end()) return AliasOutcome::Undefined;
        // Counted before anything is attached; each count stays below the
        // budget plus the text's own size, so the sums cannot overflow.
        alias_nodes_ += found->second->expanded_nodes;
        alias_bytes_ += found->second->expanded_bytes;
        if (alias_nodes_ > kAliasNodeBudget || alias_bytes_ > kAliasByteBudget) return AliasOutcome::OverBudget;
        const Mark start = mark_of(event.start_mark), end = mark_of(event.end_mark);
        // The use is kept with the alias's own marks, and the shared node is attached at those
        // marks, so an entry's positions point at the alias text rather than at the anchor.
        stream_.documents.back().aliases.push_back(AliasUse{name, start, end, found->second});
        attach(found->second, start, end);
        return AliasOutcome::Attached;
    }

private:
    // A mapping receives nodes in pairs. The first node of each pair waits in frame.key with its
    // marks until the value arrives and completes the entry.
    void attach(const Node* node, Mark start, Mark end) {
        if (frames_.empty()) {
            stream_.documents.back().root = node;
            return;
        }
        Frame& frame = frames_.back();
        if (frame.node->kind == Kind::Sequence) {
            frame.node->items.push_back(node);
            return;
        }
        if (!frame.key) {
            frame.key = node;
            frame.key_start = start;
            frame.key_end = end;
            return;
        }
        Entry entry{frame.key, node, frame.key_start, frame.key_end, start, end};
        frame.key = nullptr;
        note_repeat(frame, entry);
        frame.node->entries.push_back(entry);
    }

    // A repeat is found when its entry is complete, so the first one reported is
    // the first whose value ends, nested mappings included.
    void note_repeat(Frame& frame, const Entry& entry) {
        Document& document = stream_.documents.back();
        // The index the entry will have once it is pushed, taken before push_back.
        const size_t index = frame.node->entries.size();
        bool repeated = false;
        if (entry.key->kind == Kind::Scalar) {
            if (auto identity = scalar_identity(*entry.key)) {
                // emplace fails when the identity is already present, and that failure is the
                // repeat. NaN keys have no identity, so they never count as repeats.
                repeated = !frame.scalar_keys.emplace(std::move(*identity), index).second;
            }
        } else {
            const auto [first, last] = frame.collection_keys.equal_range(entry.key->hash);
            for (auto other = first; other != last && !repeated; ++other) {
                // Keys with an equal hash are only candidates until same_value confirms one. Only
                // keys that did not repeat become candidates for later keys.
                repeated = same_value(*frame.node->entries[other->second].key, *entry.key);
            }
            if (!repeated) frame.collection_keys.emplace(entry.key->hash, index);
        }
        // Only the first repeat of a document is kept, with the place where its value starts.
        if (repeated && !document.duplicate_key) {
            document.duplicate_key = DuplicateKey{entry.key, entry.value_start};
        }
    }

    Stream& stream_;
    std::vector<Frame> frames_;
    std::unordered_map<std::string, const Node*> anchors_;
    std::uint64_t alias_nodes_ = 0;  // in the whole stream
    std::uint64_t alias_bytes_ = 0;
};

// ---- Scalar values. ----

std::optional<Float> float_of(std::string_view text) {
    // A special float keeps its text as written. A decimal is parsed in the C locale, so the
    // process locale's decimal separator cannot change the value.
    if (auto special = special_float(text)) return Float{*special, std::string(text)};
    if (is_decimal_float(text)) {
        const std::string owned(text);
        return Float{c_locale_strtod(owned), owned};
    }
    return std::nullopt;
}

// Index order is the Scalar variant's: null, bool, integer, float, string. Floats compare by
// value, so NaN equals nothing and -0 equals 0, just as scalar_identity keys them.
bool same_scalar(const Scalar& x, const Scalar& y) {
    if (x.index() != y.index()) return false;
    switch (x.index()) {
        case 0: return true;
        case 1: return std::get<bool>(x) == std::get<bool>(y);
        case 2: return std::get<std::int64_t>(x) == std::get<std::int64_t>(y);
        case 3: return std::get<Float>(x).value == std::get<Float>(y).value;
        default: return std::get<std::string>(x) == std::get<std::string>(y);
    }
}

struct PairHash {
    size_t operator()(const std::pair<const Node*, const Node*>& p) const {
        return static_cast<size_t>(mix(reinterpret_cast<std::uintptr_t>(p.first) ^
                                       mix(reinterpret_cast<std::uintptr_t>(p.second))));
    }
};

// One comparison of two trees. Aliases make a tree a graph of shared nodes: a
// pair of nodes found equal is remembered, so each pair is compared once however
// often the aliases repeat it.
class Comparer {
public:
    bool equal(const Node& a, const Node& b, size_t depth) {
        // The same node reached twice through aliases is equal without descending. Equal values
        // always have equal hashes, so a hash mismatch cheaply proves inequality; past kMaxDepth
        // the answer is no.
        if (&a == &b) return true;
        if (a.kind != b.kind || a.hash != b.hash || depth > kMaxDepth) return false;
        if (a.kind == Kind::Scalar) return same_scalar(scalar_value(a), scalar_value(b));
        // Only pairs found equal are remembered; a pair found unequal is compared again if met
        // again.
        if (proven_.contains({&a, &b})) return true;
        const bool same = a.kind == Kind::Sequence ? equal_items(a, b, depth) : equal_entries(a, b, depth);
        if (same) proven_.insert({&a, &b});
        return same;
    }

private:
    bool equal_items(const Node& a, const Node& b, size_t depth) {
        if (a.items.size() != b.items.size()) return false;
        for (size_t i = 0; i < a.items.size(); ++i) {
            if (!equal(*a.items[i], *b.items[i], depth + 1)) return false;
        }
        return true;
    }

    // Entry order does not make a mapping another value: each entry of `a` is
    // matched with an unmatched entry of `b` of the same hash.
    bool equal_entries(const Node& a, const Node& b, size_t depth) {
        if (a.entries.size() != b.entries.size()) return false;
        std::vector<std::pair<std::uint64_t, size_t>> index;
        index.reserve(b.entries.size());
        // b's entries are sorted by (hash, index). lower_bound with index 0 lands on the first
        // entry of hash h, and the loop walks the run of that hash, skipping entries already
        // matched. Each entry of b serves only one entry of a.
        for (size_t i = 0; i < b.entries.size(); ++i) index.emplace_back(entry_hash(b.entries[i]), i);
        std::sort(index.begin(), index.end());
        std::vector<bool> matched(b.entries.size());
        for (const Entry& x : a.entries) {
            const std::uint64_t h = entry_hash(x);
            auto candidate = std::lower_bound(index.begin(), index.end(), std::pair{h, size_t{0}});
            bool found = false;
            for (; candidate != index.end() && candidate->first == h && !found; ++candidate) {
                const Entry& y = b.entries[candidate->second];
                if (matched[candidate->second]) continue;
                found = equal(*x.key, *y.key, depth + 1) && equal(*x.value, *y.value, depth + 1);
                if (found) matched[candidate->second] = true;
            }
            if (!found) return false;
        }
        return true;
    }

    std::unordered_set<std::pair<const Node*, const Node*>, PairHash> proven_;
};

// Writes a debug form up to a bound; past it, the form is cut on a character
// boundary and marked with "...".
class BoundedOut {
public:
    explicit BoundedOut(size_t limit) : limit_(limit) {}
    bool full() const { return full_; }
    // No room once the form is full; otherwise the bytes left before the limit.
    size_t room() const { return full_ ? 0 : limit_ - out_.size(); }
    void add(std::string_view piece) {
        if (full_) return;
        if (out_.size() + piece.size() <= limit_) {
            out_ += piece;
            return;
        }
        // The piece is cut at a character boundary found by utf8_boundary_before and marked with
        // "...". Nothing more is written after that.
        out_.append(piece.substr(0, utf8_boundary_before(piece, limit_ - out_.size())));
        out_ += "...";
        full_ = true;
    }
    std::string take() { return std::move(out_); }

private:
    size_t limit_;
    std::string out_;
    bool full_ = false;
};

// A text longer than the room left is quoted only as far as can be shown.
std::string_view shown_part(const std::string& text, size_t limit) {
    // The raw text is cut before quoting, so a long string is not quoted whole only to be cut. add
    // still cuts the quoted form when escapes make it longer than the room.
    if (text.size() <= limit) return text;
    return std::string_view(text).substr(0, utf8_boundary_before(text, limit));
}

void append_debug(BoundedOut& out, const Node& node, size_t depth) {
    if (out.full()) return;
    // Deeper than kMaxDepth, the node is shown as "..." without being entered.
    if (depth > kMaxDepth) {
        out.add("...");
        return;
    }
    switch (node.kind) {
        case Kind::Scalar: {
            const Scalar value = scalar_value(node);
            switch (value.index()) {
                case 0: out.add("Null"); break;
                case 1: out.add(std::get<bool>(value) ? "Boolean(true)" : "Boolean(false)"); break;
                case 2: out.add("Integer(" + std::to_string(std::get<std::int64_t>(value)) + ")"); break;
                case 3: out.add("Real(" + debug_quoted(shown_part(std::get<Float>(value).text, out.room())) + ")"); break;
                default: out.add("String(" + debug_quoted(shown_part(std::get<std::string>(value), out.room())) + ")"); break;
            }
            return;
        }
        case Kind::Sequence:
            out.add("Sequence([");
            // The loops stop as soon as the output is full, so a large or alias-heavy tree is not
            // walked past the bound.
            for (size_t i = 0; i < node.items.size() && !out.full(); ++i) {
                if (i) out.add(", ");
                append_debug(out, *node.items[i], depth + 1);
            }
            out.add("])");
            return;
        case Kind::Mapping:
            out.add("Mapping({");
            for (size_t i = 0; i < node.entries.size() && !out.full(); ++i) {
                if (i) out.add(", ");
                append_debug(out, *node.entries[i].key, depth + 1);
                out.add(": ");
                append_debug(out, *node.entries[i].value, depth + 1);
            }
            out.add("})");
            return;
    }
}

}  // namespace

std::variant<Stream, SyntaxError> read_stream(std::string_view text) {
    Parser parser;
    // An initialization failure is reported as a memory error at the start of the text.
    if (!parser.ok()) return SyntaxError{"memory error", Mark{}};
    yaml_parser_set_input_string(parser.get(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // The encoding is fixed to UTF-8 rather than detected from the text.
    yaml_parser_set_encoding(parser.get(), YAML_UTF8_ENCODING);

    Stream stream;
    Builder builder(stream);
    Event event;
    for (;;) {
        // A failed parse ends the read with libyaml's own error; the text is passed along to place
        // reader errors.
        if (!event.next(parser.get())) return parser_error(parser.get(), text);
        switch (event->type) {
            case YAML_STREAM_END_EVENT:
                // Stream end returns everything built so far. Stream start and other events fall
                // to default and are ignored.
                return stream;
            case YAML_DOCUMENT_START_EVENT:
                builder.start_document(*event);
                break;
            case YAML_DOCUMENT_END_EVENT:
                builder.end_document(*event);
                break;
            case YAML_SCALAR_EVENT:
                builder.scalar(*event);
                break;
            case YAML_SEQUENCE_START_EVENT:
            case YAML_MAPPING_START_EVENT: {
                const Kind kind = event->type == YAML_SEQUENCE_START_EVENT ? Kind::Sequence : Kind::Mapping;
                if (!builder.start_collection(*event, kind)) {
                    return SyntaxError{"recursion limit exceeded", mark_of(event->start_mark)};
                }
                break;
            }
            case YAML_SEQUENCE_END_EVENT:
            case YAML_MAPPING_END_EVENT:
                builder.end_collection(*event);
                break;
            case YAML_ALIAS_EVENT:
                switch (builder.alias(*event)) {
                    case AliasOutcome::Attached: break;
                    case AliasOutcome::Undefined:
                        return SyntaxError{"found undefined alias", mark_of(event->start_mark)};
                    case AliasOutcome::OverBudget:
                        return SyntaxError{"alias expansion limit exceeded", mark_of(event->start_mark)};
                }
                break;
            default:
                break;
        }
    }
}

std::string describe(const SyntaxError& error) {
    return error.description + " at byte " + std::to_string(error.mark.index) + " line " +
           std::to_string(error.mark.line + 1) + " column " + std::to_string(error.mark.column + 1);
}

Scalar resolve_plain(std::string_view text) {
    const PlainClass plain = classify_plain(text);
    switch (plain.type) {
        case PlainType::Null: return Null{};
        case PlainType::Bool: return plain.boolean;
        case PlainType::Int: return plain.integer;
        // classify_plain decides the type, and a float is read again by float_of so that its
        // written text is kept alongside its value.
        case PlainType::Float: return *float_of(text);
        case PlainType::Text: break;
    }
    return std::string(text);
}

Scalar scalar_value(const Node& node) {
    // Quoted and block scalars are always strings, whatever their tag; only plain scalars are
    // resolved.
    if (node.style != ScalarStyle::Plain) return node.value;
    if (node.tag.empty()) return resolve_plain(node.value);
    // A plain scalar whose bool, int or float tag its text does not satisfy reads as null. An int
    // must be base 10 and fit in 64 bits. Any other tag leaves the text as a string.
    if (node.tag == kTagBool) {
        if (auto b = bool_of(node.value)) return *b;
        return Null{};
    }
    if (node.tag == kTagInt) {
        if (const IntScan scan = scan_int(node.value, 10); scan.fit == IntFit::I64) return scan.value;
        return Null{};
    }
    if (node.tag == kTagFloat) {
        if (auto f = float_of(node.value)) return std::move(*f);
        return Null{};
    }
    if (node.tag == kTagNull) return Null{};
    return node.value;
}

std::optional<std::string> key_text(const Node& key) {
    // Only scalars have key text. Floats keep their written text, so a key 1.50 reads "1.50",
    // while null and booleans read as null, true or false.
    if (key.kind != Kind::Scalar) return std::nullopt;
    Scalar value = scalar_value(key);
    switch (value.index()) {
        case 0: return std::string("null");
        case 1: return std::string(std::get<bool>(value) ? "true" : "false");
        case 2: return std::to_string(std::get<std::int64_t>(value));
        case 3: return std::move(std::get<Float>(value).text);
        default: return std::move(std::get<std::string>(value));
    }
}

// A fresh Comparer is made for each call, so remembered pairs last for one comparison only.
bool same_value(const Node& a, const Node& b) { return Comparer().equal(a, b, 0); }

std::string debug_form(const Node& key) {
    BoundedOut out(kDebugFormLimit);
    append_debug(out, key, 0);
    return out.take();
}

}  // namespace ruvo::yaml
