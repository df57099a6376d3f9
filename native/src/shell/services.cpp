/*
 * Turns the bit mask of blocked shortcut groups into the suppression page script, and builds the
 * three page-script services. blocked_list walks a fixed table in which a row's position is its
 * group's bit. suppression_script writes one onKey or onPointer call per entry, then fills the
 * ORIGIN and BLOCKED markers of the fixed script text.
 */
#include "shell/services.hpp"

#include <initializer_list>

#include "shell/scripts.hpp"

namespace ruvo::shell {
namespace {

struct Group {
    std::initializer_list<BlockedEntry> entries;
};

// Leaves pointer_event empty, so suppression_script writes an onKey call for the entry.
BlockedEntry key(std::string text, std::initializer_list<Modifier> modifiers = {}) {
    return BlockedEntry{std::move(text), modifiers, std::nullopt};
}

const std::vector<std::vector<BlockedEntry>>& groups_in_bit_order() {
    using M = Modifier;
    // Built once, on the first call. A row's position is its bit in SuppressionSettings::groups,
    // so the ten rows match the ten bits of kAllSuppressionGroups, and reordering the rows changes
    // what every stored mask means.
    static const std::vector<std::vector<BlockedEntry>> groups = {
        {key("F3"), key("f", {M::Ctrl}), key("g", {M::Ctrl}), key("g", {M::Ctrl, M::Shift})},  // find
        {key("F7")},                                                                           // caret browsing
        {key("i", {M::Ctrl, M::Shift})},                                                       // dev tools
        {key("j", {M::Ctrl})},                                                                 // downloads
        {key("Tab", {M::Shift})},                                                              // focus move
        {key("F5"), key("F5", {M::Ctrl}), key("F5", {M::Shift}), key("r", {M::Ctrl}),
         key("r", {M::Ctrl, M::Shift})},                                                       // reload
        {key("u", {M::Ctrl})},                                                                 // view source
        {key("o", {M::Ctrl})},                                                                 // open file
        {key("p", {M::Ctrl}), key("p", {M::Ctrl, M::Shift})},                                  // print
        {BlockedEntry{"", {}, std::string("contextmenu")}},                                    // context menu
    };
    return groups;
}

const char* modifier_property(Modifier modifier) {
    switch (modifier) {
        case Modifier::Alt: return "altKey";
        case Modifier::Ctrl: return "ctrlKey";
        case Modifier::Meta: return "metaKey";
        case Modifier::Shift: return "shiftKey";
    }
    // Reached only for a value outside the four enumerators.
    return "";
}

// A single-quoted script literal; the texts here are constants of the program,
// but escaping keeps the generated script well-formed for any text.
std::string quoted(std::string_view text) {
    // Example: it's becomes 'it\'s', and a line feed becomes the two characters backslash and n.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    out += '\'';
    return out;
}

void replace_marker(std::string& text, std::string_view marker, std::string_view with) {
    // Replaces only the first occurrence; a marker that is absent leaves the text unchanged.
    size_t at = text.find(marker);
    if (at != std::string::npos) text.replace(at, marker.size(), with);
}

}  // namespace

std::vector<BlockedEntry> blocked_list(std::uint32_t groups) {
    std::vector<BlockedEntry> list;
    const auto& all = groups_in_bit_order();
    // Bits 10 and above have no row, so they are ignored. Example: groups 0x21 sets bits 0 and 5,
    // which gives the four find entries followed by the five reload entries.
    for (size_t bit = 0; bit < all.size(); ++bit) {
        if ((groups & (1u << bit)) == 0) continue;
        list.insert(list.end(), all[bit].begin(), all[bit].end());
    }
    return list;
}

std::string suppression_script(const SuppressionSettings& settings) {
    std::string calls;
    for (const BlockedEntry& entry : blocked_list(settings.groups)) {
        if (entry.pointer_event) {
            calls += "onPointer(" + quoted(*entry.pointer_event) + ");";
            continue;
        }
        // Example: the Ctrl+Shift g entry writes onKey('g', {ctrlKey: true, shiftKey: true}); an
        // entry without modifiers writes an empty object.
        calls += "onKey(" + quoted(entry.key) + ", {";
        for (size_t i = 0; i < entry.modifiers.size(); ++i) {
            if (i) calls += ", ";
            calls += modifier_property(entry.modifiers[i]);
            calls += ": true";
        }
        calls += "});";
    }
    // Without an origin, the script gets const ORIGIN = null;.
    std::string declaration = "const ORIGIN = " + (settings.origin ? quoted(*settings.origin) : "null") + ";";
    std::string script(scripts::suppress);
    replace_marker(script, "/*@ORIGIN@*/", declaration);
    replace_marker(script, "/*@BLOCKED@*/", calls);
    return script;
}

Service default_suppression_service(const SuppressionSettings& settings) {
    // own_page_only stays false, so this script is not limited to the program's own page.
    return Service{"prevent-default", suppression_script(settings)};
}

// A site's confirm() must answer a boolean, not a promise: the replacements are
// for the program's own page, which awaits them.
Service dialog_service() { return Service{"dialog", std::string(scripts::dialog), true}; }

Service link_opener_service() { return Service{"opener", std::string(scripts::opener)}; }

}  // namespace ruvo::shell
