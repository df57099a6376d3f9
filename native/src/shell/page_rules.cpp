/*
 * Maps a page-scheme request to an entry of the compiled page table, decompresses it and picks its
 * content type. serve_page runs the steps in order. request_key normalises the path, and
 * find_served_entry looks it up with fallbacks. decompress restores the bytes, and
 * content_type_for types them from the request key's extension and the bytes' leading signature.
 * Nothing here keeps state.
 */
#include "shell/page_rules.hpp"

#include <brotli/decode.h>

#include <array>
#include <cctype>

#include "support/text_rules.hpp"

namespace ruvo::shell {
namespace {

// A "%" followed by two hex digits becomes one byte, so "a%20b" gives "a b". A "%" without two
// valid digits after it is kept as text.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_digit(text[i + 1]);
            int low = hex_digit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Only the text is lowered, so the prefix must already be lower case, as every tag below is.
bool starts_with_ci(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

// The leading tags by which a document is recognised as HTML.
bool looks_like_html(std::string_view bytes) {
    // Three leading bytes, when present, are skipped, and so is leading whitespace, before the
    // tags are tested.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    size_t start = 0;
    while (start < bytes.size() && (bytes[start] == ' ' || bytes[start] == '\t' || bytes[start] == '\n' ||
                                    bytes[start] == '\r' || bytes[start] == '\f')) {
        ++start;
    }
    bytes.remove_prefix(start);
    static constexpr std::array<std::string_view, 17> kTags = {
        "<!doctype html", "<html", "<head", "<script", "<iframe", "<h1", "<div", "<font", "<table",
        "<a",             "<style", "<title", "<b",    "<body",   "<br", "<p",  "<!--"};
    // A tag counts only if a space or ">" follows it. So "<b" does not match "<body>" or "<br>";
    // those are matched by their own entries later. Text that ends right after a tag is not HTML.
    for (std::string_view tag : kTags) {
        if (!starts_with_ci(bytes, tag)) continue;
        if (bytes.size() == tag.size()) continue;
        char next = bytes[tag.size()];
        if (next == ' ' || next == '>') return true;
    }
    return false;
}

// Types recognised by their leading bytes; empty when none matches.
std::string_view sniff(std::string_view bytes) {
    auto has = [&](std::string_view signature, size_t offset = 0) {
        return bytes.size() >= offset + signature.size() && bytes.substr(offset, signature.size()) == signature;
    };
    if (has("wOFF") || has("wOF2")) return "application/font-woff";
    if (has("\x89PNG\r\n\x1a\n")) return "image/png";
    if (has("\xFF\xD8\xFF")) return "image/jpeg";
    if (has("GIF87a") || has("GIF89a")) return "image/gif";
    if (has("RIFF") && has("WEBP", 8)) return "image/webp";
    if (has(std::string_view("\x00\x00\x01\x00", 4))) return "image/x-icon";
    if (has("%PDF")) return "application/pdf";
    if (has(std::string_view("\x00\x01\x00\x00\x00", 5))) return "application/font-sfnt";
    if (has("OTTO")) return "application/font-sfnt";
    if (has("\x1f\x8b")) return "application/gzip";
    if (has(std::string_view("\x00" "asm", 4))) return "application/wasm";
    // The HTML test runs last, after every binary signature.
    if (looks_like_html(bytes)) return "text/html";
    return {};
}

// Only the last path segment is searched, so "/a.b/c" has no extension and "/x.tar.gz" gives "gz".
// The comparisons below are case-sensitive.
std::string_view extension_of(std::string_view path) {
    size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    return name.substr(dot + 1);
}

std::string_view type_for_extension(std::string_view extension) {
    if (extension == "css" || extension == "less" || extension == "sass" || extension == "styl") return "text/css";
    if (extension == "js" || extension == "mjs") return "text/javascript";
    if (extension == "html") return "text/html";
    if (extension == "svg") return "image/svg+xml";
    if (extension == "json") return "application/json";
    if (extension == "txt") return "text/plain";
    if (extension == "ico") return "image/vnd.microsoft.icon";
    if (extension == "csv") return "text/csv";
    if (extension == "jsonld") return "application/ld+json";
    if (extension == "mp4") return "video/mp4";
    if (extension == "rtf") return "application/rtf";
    if (extension == "bin") return "application/octet-stream";
    // Any other extension, and none at all, is typed as HTML.
    return "text/html";
}

}  // namespace

std::string request_path_of_uri(std::string_view uri) {
    size_t scheme_end = uri.find(':');
    if (scheme_end == std::string_view::npos) return std::string(uri);
    std::string_view rest = uri.substr(scheme_end + 1);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        size_t path_start = rest.find_first_of("/?#");
        rest = path_start == std::string_view::npos ? std::string_view() : rest.substr(path_start);
    }
    return std::string(rest);
}

std::string request_key(std::string_view request_path) {
    // The query is cut before decoding, so an encoded "%3F" stays part of the path. For example,
    // "/docs/?x=1" gives "/docs", while "" and "/" both give "/index.html".
    size_t cut = request_path.find_first_of("?#");
    if (cut != std::string_view::npos) request_path = request_path.substr(0, cut);
    if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
    std::string path = percent_decode(request_path);
    if (path.empty()) path = "index.html";
    if (path.front() != '/') path.insert(path.begin(), '/');
    return path;
}

const PageFile* find_served_entry(std::span<const PageFile> table, const std::string& key) {
    auto find = [&](std::string_view wanted) -> const PageFile* {
        for (const PageFile& file : table) {
            if (file.key == wanted) return &file;
        }
        return nullptr;
    };
    // For "/docs" the candidates are "/docs", "/docs.html", "/docs/index.html" and "/index.html".
    // So any unknown path ends at the index page, and nullptr comes back only when the table has
    // no "/index.html".
    for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
        if (const PageFile* file = find(candidate)) return file;
    }
    return nullptr;
}

Result<std::string> decompress(const PageFile& file) {
    // The output is sized to the recorded decompressed size. A decode that fails, needs more room
    // or yields a different count is reported as a failure.
    std::string out(file.size, '\0');
    size_t decoded = out.size();
    BrotliDecoderResult result =
        BrotliDecoderDecompress(file.compressed_size, file.compressed, &decoded, reinterpret_cast<uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != file.size) {
        return fail("failed to decompress page file " + std::string(file.key));
    }
    return out;
}

std::string content_type_for(std::string_view requested_path, std::string_view bytes) {
    std::string_view extension = extension_of(requested_path);
    // SVG is typed by its extension alone, before the bytes are sniffed.
    if (extension == "svg") return std::string(type_for_extension(extension));
    std::string_view sniffed = sniff(bytes);
    if (!sniffed.empty() && sniffed != "text/plain") return std::string(sniffed);
    return std::string(type_for_extension(extension));
}

Result<ServedFile> serve_page(std::span<const PageFile> table, std::string_view request_path) {
    std::string key = request_key(request_path);
    const PageFile* file = find_served_entry(table, key);
    if (file == nullptr) return fail("asset not found: " + key);
    auto bytes = decompress(*file);
    if (!bytes) return std::move(bytes).take_error();
    ServedFile served;
    served.key = std::string(file->key);
    // The type follows the request key, not the answering entry. "/docs" answered by "/docs.html"
    // has no extension, so it gets "text/html" from sniffing or the default.
    served.content_type = content_type_for(key, *bytes);
    served.bytes = std::move(*bytes);
    return served;
}

}  // namespace ruvo::shell
