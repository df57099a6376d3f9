// The compiled page table against the assembled page folder it was made from.
#include <brotli/decode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/page_table.hpp"

namespace {

// A missing file fails the test and answers an empty string, so the comparison that follows also
// fails instead of crashing.
std::string read_page_file(std::string_view key) {
    std::ifstream in(std::string(RUVO_PAGE_DIR) + std::string(key), std::ios::binary);
    EXPECT_TRUE(in) << key;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Linear search over the table; null when no entry has the key.
const ruvo::PageFile* find(std::string_view key) {
    for (std::size_t i = 0; i < ruvo::kPageFileCount; ++i)
        if (ruvo::kPageFiles[i].key == key) return &ruvo::kPageFiles[i];
    return nullptr;
}

// The buffer is sized from the entry's recorded uncompressed size. The decoder sets size to the
// bytes it wrote, and the resize trims to that, so short output shows as a mismatch rather than as
// trailing zeros.
std::string decompress(const ruvo::PageFile& file) {
    std::string out(file.size, '\0');
    std::size_t size = out.size();
    const auto result = BrotliDecoderDecompress(
        file.compressed_size, file.compressed, &size, reinterpret_cast<uint8_t*>(out.data()));
    EXPECT_EQ(result, BROTLI_DECODER_RESULT_SUCCESS) << file.key;
    out.resize(size);
    return out;
}

// The keys of the one page file list (cmake/page.cmake), in its order.
const std::vector<std::string_view> kKeys = [] {
    std::vector<std::string_view> keys;
    std::string_view list = RUVO_PAGE_KEYS;
    // For example, "/a;/b" gives "/a" and then "/b". On the last piece find answers npos, so
    // substr takes the rest and the loop stops. The views point into the literal, which lives as
    // long as the program.
    while (!list.empty()) {
        const size_t end = list.find(';');
        keys.push_back(list.substr(0, end));
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
    return keys;
}();

TEST(PageTable, HoldsExactlyThePageFiles) {
    ASSERT_EQ(ruvo::kPageFileCount, kKeys.size());
    for (std::size_t i = 0; i < kKeys.size(); ++i) EXPECT_EQ(ruvo::kPageFiles[i].key, kKeys[i]) << "in the list's order";
    // Since the table already matches the list in order, a repeated key would leave the set
    // smaller than the list.
    std::set<std::string_view> keys;
    for (std::size_t i = 0; i < ruvo::kPageFileCount; ++i) keys.insert(ruvo::kPageFiles[i].key);
    EXPECT_EQ(keys.size(), kKeys.size()) << "keys are unique";
    for (std::string_view key : kKeys) EXPECT_NE(find(key), nullptr) << key;
}

TEST(PageTable, EveryEntryDecompressesToItsFile) {
    for (std::string_view key : kKeys) {
        SCOPED_TRACE(std::string(key));
        const ruvo::PageFile* file = find(key);
        ASSERT_NE(file, nullptr);
        const std::string expected = read_page_file(key);
        // The size is checked on its own so that a wrong recorded size is named even when
        // decompression fails.
        EXPECT_EQ(file->size, expected.size());
        EXPECT_EQ(decompress(*file), expected);
    }
}

TEST(PageTable, LibrariesAreTheRealFiles) {
    struct Probe {
        std::string_view key;
        std::string_view holds;
    };
    // Each probe is a text the real library file carries, so a substituted or truncated file is
    // caught. A key may appear in more than one probe.
    const Probe probes[] = {
        {"/index.html", "<html lang=\"en\" data-bs-theme=\"dark\">"},
        {"/css/boostrap.min.css", "Bootstrap  v5.3.2"},
        {"/js/bootstrap.bundle.min.js", "Bootstrap v5.3.2"},
        {"/css/bootsrap-icons.css", "url(\"../fonts/bootstrap-icons.woff2\") format(\"woff2\")"},
        {"/css/bootsrap-icons.css", "url(\"../fonts/bootstrap-icons.woff\") format(\"woff\")"},
        {"/js/easymde.js", "EasyMDE"},
        {"/js/purify.min.js", "DOMPurify 3.5.1"},
        {"/js/vim.min.js", "CodeMirror"},
        {"/fonts/bootstrap-icons.woff2", "wOF2"},
        {"/fonts/bootstrap-icons.woff", "wOFF"},
    };
    for (const Probe& probe : probes) {
        const ruvo::PageFile* file = find(probe.key);
        ASSERT_NE(file, nullptr) << probe.key;
        EXPECT_NE(decompress(*file).find(probe.holds), std::string::npos)
            << probe.key << " lacks " << probe.holds;
    }
    // The minified key map is much smaller than its source, yet not empty.
    const ruvo::PageFile* vim = find("/js/vim.min.js");
    ASSERT_NE(vim, nullptr);
    EXPECT_GT(vim->size, 20000u);
    EXPECT_LT(vim->size, 150000u);
}

TEST(PageTable, WindowIconIsThePngPixels) {
    GError* error = nullptr;
    GdkPixbuf* loaded = gdk_pixbuf_new_from_file(RUVO_WINDOW_ICON, &error);
    ASSERT_NE(loaded, nullptr) << (error ? error->message : "");
    // With FALSE, no colour is made transparent. The copy has four bytes per pixel, like
    // kWindowIconRgba, whether or not the PNG had alpha.
    GdkPixbuf* rgba = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
    g_object_unref(loaded);
    ASSERT_EQ(gdk_pixbuf_get_width(rgba), 32);
    ASSERT_EQ(gdk_pixbuf_get_height(rgba), 32);
    // Rows may be padded beyond 32 * 4 bytes, so each row is compared at its own stride while the
    // table is packed tightly.
    const int stride = gdk_pixbuf_get_rowstride(rgba);
    const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
    int opaque = 0;
    int transparent = 0;
    for (int y = 0; y < 32; ++y) {
        EXPECT_EQ(std::memcmp(ruvo::kWindowIconRgba + y * 32 * 4, pixels + y * stride, 32 * 4), 0)
            << "row " << y;
        for (int x = 0; x < 32; ++x) {
            // Alpha is the fourth byte of each pixel: pixel x = 1, y = 2 has it at (2 * 32 + 1) *
            // 4 + 3 = 263.
            const unsigned char alpha = ruvo::kWindowIconRgba[(y * 32 + x) * 4 + 3];
            opaque += alpha == 255;
            transparent += alpha == 0;
        }
    }
    g_object_unref(rgba);
    // A picture on a transparent square: both kinds of pixel are present.
    EXPECT_GT(opaque, 100);
    EXPECT_GT(transparent, 100);
}

}  // namespace
