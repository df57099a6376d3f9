// Any FrontMatter the page can send is written so that it reads back the same;
// saving over any old file text never breaks that either.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "content/content_file.hpp"
#include "content/content_render.hpp"
#include "content/front_matter_carry.hpp"
#include "support/text_rules.hpp"
#include "support/utf8.hpp"

namespace {

using namespace ruvo;

// Pieces are separated by 0xFF and list items by 0xFE, bytes that never occur
// in UTF-8; every piece is made valid UTF-8 as a JSON text would be.
std::vector<std::string_view> split(std::string_view bytes, char separator) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (;;) {
        const size_t end = bytes.find(separator, start);
        pieces.push_back(bytes.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return pieces;
}

std::string text_of(const std::vector<std::string_view>& pieces, size_t i) {
    return i < pieces.size() ? utf8_lossy(pieces[i]) : std::string();
}

std::optional<std::vector<std::string>> list_of(const std::vector<std::string_view>& pieces, size_t i,
                                                bool present) {
    if (!present) return std::nullopt;
    std::vector<std::string> items;
    if (i >= pieces.size() || pieces[i].empty()) return items;
    for (std::string_view item : split(pieces[i], '\xFE')) items.push_back(utf8_lossy(item));
    return items;
}

void check_reads_back(const std::string& file, const FrontMatter& fm) {
    const SplitFile split = split_front_matter(file);
    if (!split.front_matter) std::abort();
    Result<std::optional<FrontMatter>> back = parse_front_matter(*split.front_matter);
    if (!back.ok() || !back->has_value()) std::abort();
    FrontMatter read = **back;
    // The one loss the format allows: white space at the end of the last value,
    // which leaves a value of nothing but such white space empty, that is null.
    if (fm.thumb && !read.thumb && !trim_white_space_end(*fm.thumb).empty()) std::abort();
    if (!fm.thumb && read.thumb) std::abort();
    if (fm.thumb && read.thumb && *read.thumb != *fm.thumb && *read.thumb != trim_white_space_end(*fm.thumb)) {
        std::abort();
    }
    read.thumb = fm.thumb;
    if (!(read == fm)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> pieces = split(bytes, '\xFF');
    const unsigned flags = pieces[0].empty() ? 0 : static_cast<unsigned char>(pieces[0][0]);
    FrontMatter fm;
    fm.title = text_of(pieces, 1);
    if (flags & 1) fm.slug = text_of(pieces, 2);
    fm.date = text_of(pieces, 3);
    fm.draft = (flags & 2) != 0;
    if (flags & 4) fm.author = text_of(pieces, 4);
    fm.categories = list_of(pieces, 5, flags & 8);
    fm.tags = list_of(pieces, 6, flags & 16);
    fm.referensi = list_of(pieces, 7, flags & 32);
    if (flags & 64) fm.thumb = text_of(pieces, 8);
    const std::string body = text_of(pieces, 9);

    Result<std::string> file = render_content_file(fm, body);
    if (!file.ok()) std::abort();
    check_reads_back(*file, fm);
    if (flags & 128) {
        const std::string old_text = "---\n" + text_of(pieces, 10) + "\n---\n";
        if (std::optional<std::string> over = render_over(old_text, fm, body)) check_reads_back(*over, fm);
    }
    return 0;
}
