#include "site/listings.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "support/os_error.hpp"
#include "support/paths.hpp"
#include "support/site_layout.hpp"
#include "support/posix_owners.hpp"
#include "support/utf8.hpp"

namespace ruvo {
namespace {

enum class Keep { Folders, MarkdownFiles, Themes };

// The part after the last "."; a leading "." alone does not start an extension.
bool has_md_extension(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    return name.substr(dot + 1) == "md";
}

Error listing_failure(const std::string& folder, std::string_view reason) {
    std::string text = "Gagal Membaca direktori ";
    text += folder;
    text += ": ";
    text += reason;
    text += ' ';
    return fail(std::move(text));
}

Result<std::vector<std::string>> list_folder(const std::string& folder, Keep keep) {
    if (holds_nul(folder)) return listing_failure(folder, kNulInPath);
    OwnedDir dir(::opendir(folder.c_str()));
    if (dir.get() == nullptr) return listing_failure(folder, os_error_text(errno));
    const int dir_fd = ::dirfd(dir.get());

    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        // End of the folder and a read error both end the listing; what was
        // gathered so far is still a good answer.
        if (entry == nullptr) break;
        const std::string_view raw(entry->d_name);
        if (raw == "." || raw == "..") continue;
        // Names without the extension can never be listed, so spare their status query.
        if (keep == Keep::MarkdownFiles && !has_md_extension(raw)) continue;
        if (keep == Keep::Themes && raw == "src") continue;

        // Follow links: a link counts as what it points to, a dangling one as nothing.
        struct stat st;
        if (::fstatat(dir_fd, entry->d_name, &st, 0) != 0) continue;
        const bool wanted = keep == Keep::MarkdownFiles ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode);
        if (!wanted) continue;
        names.push_back(utf8_lossy(raw));
    }
    return names;
}

}  // namespace

Result<std::vector<std::string>> list_section(std::string_view path) {
    return list_folder(content_folder(path), Keep::Folders);
}

Result<std::vector<std::string>> list_konten(std::string_view hugo_root_path, std::string_view section) {
    return list_folder(section_folder(hugo_root_path, section), Keep::MarkdownFiles);
}

Result<std::vector<std::string>> list_theme(std::string_view path) {
    return list_folder(themes_folder(path), Keep::Themes);
}

}  // namespace ruvo
