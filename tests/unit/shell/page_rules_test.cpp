// The page scheme's rules over plain values: request keys, the entry that
// answers, content types.
#include "shell/page_rules.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <utility>

namespace ruvo {
namespace {

// request_key turns a request path into a table key; an empty path, a bare "/" or a path that is
// only a query or a fragment becomes /index.html.
TEST(PageScheme, RequestKeys) {
    struct Case {
        const char* path;
        const char* key;
    };
    // Percent escapes decode in either hex case, as both styles.css rows show, an incomplete
    // escape such as "%2" stays as written, a trailing slash goes, and "//" becomes "/".
    for (const Case& c : {Case{"/", "/index.html"}, Case{"", "/index.html"}, Case{"?x", "/index.html"},
                          Case{"#y", "/index.html"}, Case{"/css/styles.css", "/css/styles.css"},
                          Case{"/css/styles.css/", "/css/styles.css"}, Case{"/css/styles.css?v=1#a", "/css/styles.css"},
                          Case{"/css/%73tyles.css", "/css/styles.css"}, Case{"/settings", "/settings"},
                          Case{"/css/sty%6Ces%2Ecss", "/css/styles.css"}, Case{"/css/sty%6ces%2ecss", "/css/styles.css"},
                          Case{"/%4A%4a", "/JJ"},
                          Case{"/a%2", "/a%2"}, Case{"//", "/"}}) {
        EXPECT_EQ(shell::request_key(c.path), c.key) << c.path;
    }
    // request_path_of_uri strips scheme and host but keeps the query; a URI with no path gives an
    // empty string, which request_key maps to /index.html.
    EXPECT_EQ(shell::request_path_of_uri("ruvo://localhost/css/a.css?x"), "/css/a.css?x");
    EXPECT_EQ(shell::request_path_of_uri("ruvo://localhost"), "");
}

// The extension decides in most rows; an unknown or missing extension falls back to text/html, and
// .woff and .woff2 share one type.
TEST(PageScheme, ContentTypes) {
    struct Case {
        const char* path;
        std::string bytes;
        const char* type;
    };
    // The leading bytes can win: a doctype makes /x.css text/html yet /a.svg stays image/svg+xml,
    // and the PNG signature beats the .js extension.
    for (const Case& c : {Case{"/index.html", "<!DOCTYPE html><html>", "text/html"},
                          Case{"/settings", "<!DOCTYPE html>", "text/html"},
                          Case{"/x.css", "<!DOCTYPE html>", "text/html"},
                          Case{"/fonts/a.woff2", "wOF2rest", "application/font-woff"},
                          Case{"/fonts/a.woff", "wOFFrest", "application/font-woff"},
                          Case{"/a.svg", "<!DOCTYPE html>", "image/svg+xml"},
                          Case{"/a.css", "body{}", "text/css"}, Case{"/a.js", "/*! x */", "text/javascript"},
                          Case{"/a.mjs", "x", "text/javascript"}, Case{"/a.json", "{}", "application/json"},
                          Case{"/a.txt", "x", "text/plain"}, Case{"/a.ico", "x", "image/vnd.microsoft.icon"},
                          Case{"/a.csv", "x", "text/csv"}, Case{"/a.jsonld", "x", "application/ld+json"},
                          Case{"/a.mp4", "x", "video/mp4"}, Case{"/a.rtf", "x", "application/rtf"},
                          Case{"/a.bin", "x", "application/octet-stream"}, Case{"/a.less", "x", "text/css"},
                          Case{"/a.xyz", "x", "text/html"}, Case{"/noext", "x", "text/html"},
                          Case{"/a.js", "\x89PNG\r\n\x1a\nxx", "image/png"}}) {
        EXPECT_EQ(shell::content_type_for(c.path, c.bytes), c.type) << c.path;
    }
}

// /settings is served by /settings.html, /docs by /docs/index.html, and an unknown key falls back
// to /index.html.
TEST(PageScheme, TheEntryThatAnswersAndItsFailures) {
    // Bytes the test expects decompression to reject, so any entry found here fails to serve.
    static const unsigned char kNotBrotli[] = {0xff, 0xff, 0xff, 0xff};
    const PageFile table[] = {
        {"/index.html", kNotBrotli, sizeof kNotBrotli, 10},
        {"/settings.html", kNotBrotli, sizeof kNotBrotli, 10},
        {"/docs/index.html", kNotBrotli, sizeof kNotBrotli, 10},
    };
    const std::pair<const char*, const char*> cases[] = {
        {"/settings", "/settings.html"},   {"/docs", "/docs/index.html"},
        {"/index.html", "/index.html"},    {"/missing", "/index.html"},
    };
    for (const auto& [key, entry] : cases) {
        const PageFile* found = shell::find_served_entry(table, key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(found->key, entry) << key;
    }
    // A table without /index.html has no fallback, so an unknown key finds nothing.
    EXPECT_EQ(shell::find_served_entry(std::span<const PageFile>(table + 1, 1), "/missing"), nullptr);
    EXPECT_EQ(shell::decompress(table[0]).error(), "failed to decompress page file /index.html");
    // serve_page reports a missing entry by the requested key and a failed decompression by the
    // entry's key; "/settings?x" reaching /settings.html shows it drops the query itself.
    EXPECT_EQ(shell::serve_page(std::span<const PageFile>(table + 1, 1), "/gone").error(), "asset not found: /gone");
    EXPECT_EQ(shell::serve_page(table, "/settings?x").error(), "failed to decompress page file /settings.html");
}

}  // namespace
}  // namespace ruvo
