// Build-time tool: writes the C++ source of the embedded page table.
//
//   ruvo_page_table_gen OUTPUT.cpp ICON.png PAGE_DIR KEY...
//
// Every KEY (a path below PAGE_DIR with a leading "/") is read whole and stored
// brotli-compressed, also when that makes it larger, so that the shell has one
// way of serving every file. Each compressed form is decoded again here and
// compared with the file, so a faulty encoder fails the build instead of the
// page. ICON.png becomes the 32x32 RGBA window icon.
#include <brotli/decode.h>
#include <brotli/encode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kIconSide = 32;

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "page_table_gen: %s\n", message.c_str());
    std::exit(1);
}

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) die("cannot read " + path);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) die("cannot read " + path);
    return bytes;
}

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

BrotliEncoderMode mode_for(std::string_view key) {
    if (ends_with(key, ".woff") || ends_with(key, ".woff2")) return BROTLI_MODE_FONT;
    if (ends_with(key, ".html") || ends_with(key, ".css") || ends_with(key, ".js") ||
        ends_with(key, ".svg"))
        return BROTLI_MODE_TEXT;
    return BROTLI_MODE_GENERIC;
}

std::string compress(const std::string& key, const std::string& bytes) {
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
    std::size_t out_size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, mode_for(key),
                               bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()),
                               &out_size, reinterpret_cast<uint8_t*>(out.data())))
        die("cannot compress " + key);
    out.resize(out_size);

    std::string back(bytes.size(), '\0');
    std::size_t back_size = back.size();
    if (BrotliDecoderDecompress(out.size(), reinterpret_cast<const uint8_t*>(out.data()),
                                &back_size, reinterpret_cast<uint8_t*>(back.data())) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        back_size != bytes.size() || back != bytes)
        die("compressed form of " + key + " does not decode to the file");
    return out;
}

// RGBA rows top to bottom, without the row padding gdk-pixbuf may keep.
std::string window_icon(const std::string& path) {
    GError* error = nullptr;
    GdkPixbuf* loaded = gdk_pixbuf_new_from_file(path.c_str(), &error);
    if (loaded == nullptr) {
        std::string reason = error != nullptr ? error->message : "unknown error";
        if (error != nullptr) g_error_free(error);
        die("cannot load " + path + ": " + reason);
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
    g_object_unref(loaded);
    if (pixbuf == nullptr) die("cannot convert " + path + " to RGBA");

    std::string rgba;
    const bool fits = gdk_pixbuf_get_width(pixbuf) == kIconSide &&
                      gdk_pixbuf_get_height(pixbuf) == kIconSide &&
                      gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 &&
                      gdk_pixbuf_get_n_channels(pixbuf) == 4;
    if (fits) {
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
        for (int row = 0; row < kIconSide; ++row)
            rgba.append(reinterpret_cast<const char*>(pixels) + row * stride, kIconSide * 4);
    }
    g_object_unref(pixbuf);
    if (!fits) die(path + " is not a 32x32 picture with 8-bit channels");
    return rgba;
}

void write_bytes(std::ostringstream& out, const std::string& bytes) {
    static const char* const kHex = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        out << (i % 16 == 0 ? "\n    " : " ") << "0x" << kHex[byte >> 4] << kHex[byte & 15] << ',';
    }
    out << '\n';
}

// Keys are paths of our own page; anything that could break the C++ string
// literal is refused rather than escaped.
void check_key(const std::string& key) {
    if (key.empty() || key[0] != '/') die("key must start with \"/\": " + key);
    for (char c : key)
        if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\' || c == '?')
            die("unsupported character in key: " + key);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) die("usage: page_table_gen OUTPUT.cpp ICON.png PAGE_DIR KEY...");
    const std::string output = argv[1];
    const std::string icon = argv[2];
    const std::string page_dir = argv[3];

    std::ostringstream body;
    body << "// Generated by tools/page_table_gen.cpp from the page folder; do not edit.\n"
            "#include \"shell/page_table.hpp\"\n\nnamespace ruvo {\nnamespace {\n";

    struct Entry {
        std::string key;
        std::size_t compressed_size;
        std::size_t size;
    };
    std::vector<Entry> entries;
    for (int i = 4; i < argc; ++i) {
        const std::string key = argv[i];
        check_key(key);
        for (const Entry& seen : entries)
            if (seen.key == key) die("duplicate key " + key);
        const std::string bytes = read_whole(page_dir + key);
        const std::string packed = compress(key, bytes);
        body << "\n// " << key << ": " << bytes.size() << " bytes\n"
             << "const unsigned char kFile" << entries.size() << "[] = {";
        write_bytes(body, packed);
        body << "};\n";
        entries.push_back({key, packed.size(), bytes.size()});
    }

    body << "\n}  // namespace\n\nconst PageFile kPageFiles[] = {\n";
    for (std::size_t i = 0; i < entries.size(); ++i)
        body << "    {\"" << entries[i].key << "\", kFile" << i << ", " << entries[i].compressed_size
             << ", " << entries[i].size << "},\n";
    body << "};\n\nconst std::size_t kPageFileCount = " << entries.size() << ";\n\n"
         << "const unsigned char kWindowIconRgba[32 * 32 * 4] = {";
    write_bytes(body, window_icon(icon));
    body << "};\n\n}  // namespace ruvo\n";

    const std::string text = body.str();
    const std::string temp = output + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) die("cannot write " + temp);
    }
    if (std::rename(temp.c_str(), output.c_str()) != 0) die("cannot write " + output);
    return 0;
}
