/*
 * Answers the manifest's read-only questions: whether a built-in command may run for a page in a
 * given window, decided by the resolved command table and its label globs, and which page file a
 * key names.
 */
#include "shell/app_manifest.hpp"

namespace ruvo {
namespace {

// Matches left to right, remembering the last '*' and where its run began; on a mismatch it lets
// that star take one more character and retries. For "a*c" against "abc", 'b' fails against 'c',
// so the star takes 'b' and 'c' then matches.
bool glob_match(std::string_view glob, std::string_view text) {
    size_t g = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (g < glob.size() && (glob[g] == '?' || glob[g] == text[t])) {
            ++g;
            ++t;
        } else if (g < glob.size() && glob[g] == '*') {
            star = g++;
            resume = t;
        } else if (star != std::string_view::npos) {
            g = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (g < glob.size() && glob[g] == '*') ++g;
    return g == glob.size();
}

}  // namespace

WindowPattern::WindowPattern(std::string glob) : glob_(std::move(glob)) {}

bool WindowPattern::matches(std::string_view label) const { return glob_match(glob_, label); }

bool AppManifest::allows(std::string_view key, std::string_view label, bool local_page) const {
    auto found = resolved_command_table.find(std::string(key));
    if (found == resolved_command_table.end()) return false;
    for (const ResolvedCommand& entry : found->second) {
        // Local entries need a local page; Remote entries apply to any page.
        if (entry.context == ExecutionContext::Local && !local_page) continue;
        for (const WindowPattern& pattern : entry.windows) {
            if (pattern.matches(label)) return true;
        }
    }
    return false;
}

const PageFile* AppManifest::find_page_file(std::string_view key) const {
    for (const PageFile& file : page_table) {
        if (file.key == key) return &file;
    }
    return nullptr;
}

}  // namespace ruvo
