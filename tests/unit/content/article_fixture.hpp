#pragma once
// The project and the texts that the tests of reading, saving and carrying over
// articles share.
#include <string>
#include <string_view>

#include "support.hpp"
#include "support/json_text.hpp"

namespace ruvo::article_fixture {

constexpr std::string_view kArticle =
    "---\ntitle: Halo\nslug: null\ndate: 2024-01-01\ndraft: false\nauthor: null\ncategories: null\ntags:\n- a\n"
    "referensi: null\nthumb: null\n---\n\nIsi";

// A project root with one section folder "posts".
struct Project {
    test::TempDir dir;
    std::string root = dir.path();
    Project() { test::make_dirs(root + "/content/posts"); }
    std::string file(std::string_view name) const { return root + "/content/posts/" + std::string(name); }
};

inline std::string args(std::string_view root, std::string_view section, std::string_view file_name,
                        std::string_view extra = "") {
    Json object = {{"hugoRootPath", root}, {"section", section}, {"fileName", file_name}};
    std::string text = object.dump();
    if (!extra.empty()) {
        text.pop_back();
        text += ",";
        text += extra;
        text += "}";
    }
    return text;
}

// The arguments' "data" entry of a save whose record writes kArticle.
constexpr std::string_view kRecord =
    R"("data":{"frontMatter":{"title":"Halo","slug":null,"date":"2024-01-01","draft":false,"author":null,)"
    R"("categories":null,"tags":["a"],"referensi":null,"thumb":null},"konten":"Isi"})";

// The nine entries as a save of kRecord writes them.
constexpr std::string_view kNine =
    "title: Halo\nslug: null\ndate: 2024-01-01\ndraft: false\nauthor: null\ncategories: null\ntags:\n- a\n"
    "referensi: null\nthumb: null\n";

// An article whose front matter is the nine entries of kRecord, then `extras`
// and `end`.
inline std::string with_nine(std::string_view extras, std::string_view end = "") {
    return "---\n" + std::string(kNine) + std::string(extras) + std::string(end) + "---\n\nIsi";
}

}  // namespace ruvo::article_fixture
