#include "site/creation.hpp"

#include "site/settings.hpp"
#include "support/paths.hpp"
#include "support/runner.hpp"
#include "support/site_layout.hpp"
#include "support/text_rules.hpp"

namespace ruvo {

Result<std::string> new_hugo(std::string site, std::string path) {
    const std::string site_name = to_lower_unicode(to_slug(trim_white_space(site)));
    const std::string full_path = join_path(path, {site_name});

    // Here and in tambah_konten, names the writer typed reach hugo after "--", so
    // a name such as "--force" or "-s" is created as that folder or file instead
    // of being taken as an option.
    Result<std::string> created = run_command("hugo", {"new", "site", "--", site_name}, path);
    if (!created) return fail("Gagal buat Hugo site: " + created.error());

    Status saved = save_config(AppConfig{full_path});
    if (!saved) return fail("Gagal simpan konfigurasi: " + saved.error());

    return "Hugo site '" + site_name + "' berhasil dibuat di: " + full_path;
}

namespace {

// True when the file name, joined to its section, names a file outside it: a
// leading "/" replaces the section, a ".." part climbs out of it. A "/" inside
// only makes folders within the section.
bool leaves_section(std::string_view file_name) {
    if (file_name.starts_with('/')) return true;
    for (size_t start = 0;;) {
        const size_t end = file_name.find('/', start);
        if (file_name.substr(start, end == std::string_view::npos ? end : end - start) == "..") return true;
        if (end == std::string_view::npos) return false;
        start = end + 1;
    }
}

}  // namespace

Result<std::string> tambah_konten(std::string_view hugo_root_path, std::string_view section_konten,
                                  std::string_view title) {
    const std::string file_name = to_slug(to_lower_unicode(title)) + ".md";
    const std::string section = to_lower_unicode(section_konten);
    // Checked before hugo runs: hugo itself writes wherever the path leads, into
    // the site root or above it.
    if (leaves_section(file_name)) {
        return fail("Judul tidak boleh diawali \"/\" atau memuat bagian \"..\": artikel harus berada di dalam folder " +
                    join_path(kContentFolder, {section, ""}) + ".");
    }
    const std::string article_path = join_path(section, {file_name});
    return run_command("hugo", {"new", "--", article_path}, hugo_root_path);
}

}  // namespace ruvo
