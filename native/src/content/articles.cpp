// Reading, saving and deleting one article file of the Hugo project.
#include "content/articles.hpp"

#include <errno.h>
#include <unistd.h>

#include <string>

#include "content/content_file.hpp"
#include "content/content_render.hpp"
#include "content/front_matter_carry.hpp"
#include "support/file_read.hpp"
#include "support/file_write.hpp"
#include "support/os_error.hpp"
#include "support/site_layout.hpp"

namespace ruvo {
namespace {

// Example: ("Gagal membaca file ", "/site/content/post/a.md", reason) gives "Gagal membaca file
// /site/content/post/a.md: " followed by the reason.
Error with_path(std::string_view lead_in, const std::string& path, std::string_view reason) {
    std::string text(lead_in);
    text += path;
    text += ": ";
    text += reason;
    return fail(std::move(text));
}

// Used both when the file has no front matter block and when the block parses to nothing.
constexpr std::string_view kNoFrontMatter = "File tidak memiliki front matter.";

}  // namespace

// Reads at most kArticleSizeLimit bytes and splits the front matter from the body. Only the front
// matter is parsed; the body is returned untouched.
Result<KontenMarkdown> baca_konten(std::string_view hugo_root_path, std::string_view section,
                                   std::string_view file_name) {
    const std::string path = article_path(hugo_root_path, section, file_name);
    Result<std::string> text = read_text_file(path, kArticleSizeLimit);
    if (!text) return with_path("Gagal membaca file ", path, text.error());
    SplitFile split = split_owned_front_matter(std::move(*text));
    if (!split.front_matter) return fail(std::string(kNoFrontMatter));
    Result<std::optional<FrontMatter>> parsed = parse_front_matter(*split.front_matter);
    if (!parsed) return fail("Gagal mem-parsing markdown : " + parsed.error());
    if (!parsed->has_value()) return fail(std::string(kNoFrontMatter));
    return KontenMarkdown{std::move(**parsed), std::move(split.body)};
}

Status simpan_konten(std::string_view hugo_root_path, std::string_view section, std::string_view file_name,
                     KontenMarkdown data) {
    // Forwards with a default-constructed ReplaceTrial.
    return save_article(hugo_root_path, section, file_name, std::move(data), ReplaceTrial{});
}

// The head is rendered before the path is built, so front matter that cannot be rendered fails
// before the file is touched.
Status save_article(std::string_view hugo_root_path, std::string_view section, std::string_view file_name,
                    KontenMarkdown data, const ReplaceTrial& trial) {
    Result<std::string> head = render_content_head(data.frontMatter);
    if (!head) return fail("Gagal mengubah data ke format YAML: " + head.error());
    const std::string path = article_path(hugo_root_path, section, file_name);
    // A NUL byte is refused before any system call, since c_str() would cut the path there.
    if (holds_nul(path)) return with_path("Gagal menyimpan file ", path, kNulInPath);
    // Entries beyond the nine that the old file carries survive the save.
    const std::string file_head = carry_foreign_entries(path, data.frontMatter, std::move(*head));
    // The body is written where it lies, after the head.
    if (Status written = replace_file(path, {file_head, data.konten}, trial); !written) {
        return with_path("Gagal menyimpan file ", path, written.error());
    }
    return success();
}

// There is no existence check beforehand; a missing file is reported through the errno text.
Status hapus_konten(std::string_view hugo_root_path, std::string_view section, std::string_view file_name) {
    const std::string path = article_path(hugo_root_path, section, file_name);
    if (holds_nul(path)) return with_path("Gagal menghapus file ", path, kNulInPath);
    // unlink removes a link itself and refuses a folder, as a delete must.
    if (::unlink(path.c_str()) != 0) return with_path("Gagal menghapus file ", path, os_error_text(errno));
    return success();
}

}  // namespace ruvo
