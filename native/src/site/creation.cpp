#include "site/creation.hpp"

#include "support/files.hpp"
#include "support/runner.hpp"
#include "site/settings.hpp"
#include "support/text_rules.hpp"

namespace ruvo {

Result<std::string> new_hugo(AppHandle&, std::string site, std::string path) {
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

Result<std::string> tambah_konten(std::string_view hugo_root_path, std::string_view section_konten,
                                  std::string_view title) {
    const std::string file_name = to_slug(to_lower_unicode(title)) + ".md";
    const std::string article_path = join_path(to_lower_unicode(section_konten), {file_name});
    return run_command("hugo", {"new", "--", article_path}, hugo_root_path);
}

}  // namespace ruvo
