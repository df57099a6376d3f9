// Real articles from public Hugo sites, saved through the program: the nine
// fields and the body come back, the site's own keys stay, and Hugo itself sees
// the same page before and after.
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "content/articles.hpp"
#include "content/content_file.hpp"
#include "support.hpp"
#include "content/yaml_nodes.hpp"

namespace ruvo {
namespace {

namespace fs = std::filesystem;
using test::make_dirs;
using test::read_file;
using test::TempDir;
using test::write_file;

struct CorpusFile {
    std::string relative;  // "<source>/content/..."
    std::string text;
};

std::vector<CorpusFile> corpus_files(const fs::path& root) {
    std::vector<CorpusFile> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension();
        if (ext != ".md" && ext != ".markdown") continue;
        const std::string relative = fs::relative(entry.path(), root);
        if (relative.find("/content/") == std::string::npos) continue;
        files.push_back({relative, read_file(entry.path())});
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.relative < b.relative; });
    return files;
}

bool is_own_key(const std::optional<std::string>& key) {
    static const std::set<std::string> own = {"title", "slug",      "date", "draft", "author", "categories",
                                              "tags",  "referensi", "thumb"};
    return key && own.count(*key) > 0;
}

// Hugo reads keys without regard to case: a look-alike of the nine (Title,
// DRAFT) is the editor's own key too, and a save does not carry it.
bool is_own_key_to_hugo(const std::optional<std::string>& key) {
    if (!key) return false;
    std::string lower = *key;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return is_own_key(lower);
}

// The file with the required keys it lacks added at the top of its front
// matter, the rest byte for byte; none when its front matter is no mapping.
std::optional<std::string> made_readable(const std::string& text) {
    const SplitFile split = split_front_matter(text);
    if (!split.front_matter) return std::nullopt;
    auto parsed = yaml::read_stream(*split.front_matter);
    const auto* stream = std::get_if<yaml::Stream>(&parsed);
    if (stream == nullptr || stream->documents.empty()) return std::nullopt;
    const yaml::Node& root = *stream->documents.front().root;
    if (root.kind != yaml::Kind::Mapping || root.flow) return std::nullopt;
    std::set<std::string> keys;
    for (const yaml::Entry& e : root.entries) {
        if (auto key = yaml::key_text(*e.key)) keys.insert(*key);
    }
    std::string added;
    if (!keys.count("title")) added += "title: Judul tambahan\n";
    if (!keys.count("date")) added += "date: 2024-01-01\n";
    if (!keys.count("draft")) added += "draft: false\n";
    const size_t first_line_end = text.find('\n') + 1;
    return text.substr(0, first_line_end) + added + text.substr(first_line_end);
}

// The entries beyond the nine of a file's front matter, as parsed nodes, and
// how many of its keys are look-alikes of the nine (Title, DRAFT).
struct Foreign {
    yaml::Stream stream;
    std::vector<const yaml::Entry*> entries;
    size_t look_alikes = 0;
};

std::optional<Foreign> foreign_entries(const std::string& text) {
    const SplitFile split = split_front_matter(text);
    if (!split.front_matter) return std::nullopt;
    auto parsed = yaml::read_stream(*split.front_matter);
    if (!std::holds_alternative<yaml::Stream>(parsed)) return std::nullopt;
    Foreign foreign{std::move(std::get<yaml::Stream>(parsed)), {}};
    const yaml::Node& root = *foreign.stream.documents.front().root;
    for (const yaml::Entry& e : root.entries) {
        const std::optional<std::string> key = yaml::key_text(*e.key);
        if (!is_own_key_to_hugo(key)) {
            foreign.entries.push_back(&e);
        } else if (!is_own_key(key)) {
            ++foreign.look_alikes;
        }
    }
    return foreign;
}

// The body as a second read gives it: one final line ending fewer.
std::string body_after_save(std::string body) {
    if (!body.empty() && body.back() == '\n') body.pop_back();
    return body;
}

// Prints the files of every outcome, so that a changed count names its files.
void print_outcomes(const std::map<std::string, std::vector<std::string>>& files_by_outcome) {
    for (const auto& [outcome, names] : files_by_outcome) {
        std::printf("%zu\t%s\n", names.size(), outcome.c_str());
        if (names.size() > 60) continue;
        for (const std::string& name : names) std::printf("\t\t%s\n", name.c_str());
    }
}

std::map<std::string, size_t> counts_of(const std::map<std::string, std::vector<std::string>>& files_by_outcome) {
    std::map<std::string, size_t> counts;
    for (const auto& [outcome, names] : files_by_outcome) counts[outcome] = names.size();
    return counts;
}

TEST(Corpus, EveryReadableArticleSurvivesASave) {
    const std::optional<std::string> root = test::corpus_root();
    if (!root) GTEST_SKIP() << test::no_corpus_text();
    const std::vector<CorpusFile> files = corpus_files(*root);
    TempDir dir;
    make_dirs(dir / "content/s");
    size_t carried_entries = 0, look_alikes_before = 0, look_alikes_after = 0;
    std::map<std::string, std::vector<std::string>> files_by_outcome;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::optional<std::string> readable = made_readable(files[i].text);
        if (!readable) {
            files_by_outcome["front matter no block mapping"].push_back(files[i].relative);
            continue;
        }
        const std::string name = std::to_string(i) + ".md";
        write_file(dir / ("content/s/" + name), *readable);
        Result<KontenMarkdown> first = baca_konten(dir.path(), "s", name);
        if (!first.ok()) {  // a value of the wrong kind, as the reading rules say
            files_by_outcome["unread: " + first.error()].push_back(files[i].relative);
            continue;
        }
        ASSERT_TRUE(simpan_konten(dir.path(), "s", name, *first).ok()) << files[i].relative;
        const std::string written = read_file(dir / ("content/s/" + name));
        Result<KontenMarkdown> second = baca_konten(dir.path(), "s", name);
        ASSERT_TRUE(second.ok()) << files[i].relative << ": " << second.error() << "\n" << written;
        EXPECT_EQ(second->frontMatter, first->frontMatter) << files[i].relative;
        EXPECT_EQ(second->konten, body_after_save(first->konten)) << files[i].relative;

        const std::optional<Foreign> before = foreign_entries(*readable);
        const std::optional<Foreign> after = foreign_entries(written);
        ASSERT_TRUE(before && after) << files[i].relative;
        ASSERT_EQ(after->entries.size(), before->entries.size()) << files[i].relative << "\n" << written;
        for (size_t e = 0; e < before->entries.size(); ++e) {
            EXPECT_TRUE(yaml::same_value(*before->entries[e]->key, *after->entries[e]->key)) << files[i].relative;
            EXPECT_TRUE(yaml::same_value(*before->entries[e]->value, *after->entries[e]->value))
                << files[i].relative << " entry " << e << "\n" << written;
        }
        // Counted from the saved file: what it carries, not what the old one held.
        carried_entries += after->entries.size();
        look_alikes_before += before->look_alikes;
        look_alikes_after += after->look_alikes;
        files_by_outcome["saved"].push_back(files[i].relative);
    }
    print_outcomes(files_by_outcome);
    std::printf("%zu foreign entries carried; look-alike keys %zu before saving, %zu after\n", carried_entries,
                look_alikes_before, look_alikes_after);
    // Every file of the corpus keeps its outcome: one that stops reading or saving changes a count.
    // The files without a block mapping are shared snippets; the unread ones have a
    // number or nothing where text belongs (`slug: 1`, `title: 2019`).
    EXPECT_EQ(files.size(), 4080u);
    const std::map<std::string, size_t> expected = {
        {"front matter no block mapping", 21},
        {"saved", 4030},
        {"unread: Gagal mem-parsing markdown : Type error, expected: string", 29},
    };
    EXPECT_EQ(counts_of(files_by_outcome), expected);
    // The entries the comparison above went through, key and value, file by
    // file: the total fails when that comparison goes empty or misses entries,
    // or when the corpus changes. Look-alikes are left out of it on both sides.
    EXPECT_EQ(carried_entries, 10901u);
    // One corpus file holds a look-alike key (Title beside no title); a save
    // carries none, since Hugo would read it in place of the editor's own key.
    EXPECT_EQ(look_alikes_before, 1u);
    EXPECT_EQ(look_alikes_after, 0u);
}

// ---- What Hugo sees. ----

struct ProgramRun {
    int status = -1;
    std::string output;
};

ProgramRun run_in(const std::string& folder, const std::string& command) {
    ProgramRun run;
    const std::string line = "cd '" + folder + "' && " + command + " 2>&1";
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t n;
    while ((n = ::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<std::string> csv_fields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// What `hugo list all` prints: its columns, and for every page path the other
// columns of its row.
struct HugoList {
    std::vector<std::string> columns;
    std::map<std::string, std::vector<std::string>> pages;
};

HugoList hugo_pages(const std::string& site, ProgramRun& run) {
    run = run_in(site, "hugo list all");
    HugoList list;
    if (run.status != 0) return list;
    size_t start = 0;
    while (start < run.output.size()) {
        size_t end = run.output.find('\n', start);
        if (end == std::string::npos) end = run.output.size();
        const std::string line = run.output.substr(start, end - start);
        start = end + 1;
        if (line.starts_with("path,")) {
            list.columns = csv_fields(line);
            continue;
        }
        // Any notes Hugo prints are not page rows.
        if (!line.starts_with("content/")) continue;
        std::vector<std::string> f = csv_fields(line);
        const std::string path = f[0];
        f.erase(f.begin());
        list.pages[path] = std::move(f);
    }
    return list;
}

// Empty templates for every shortcode a body calls, so that Hugo builds.
void stub_shortcodes(const std::string& site, const std::string& body) {
    static const std::regex call(R"(\{\{[<%]\s*([A-Za-z0-9_][A-Za-z0-9_.\-/]*))");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), call); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1];
        const std::string path = site + "/layouts/shortcodes/" + name + ".html";
        make_dirs(fs::path(path).parent_path());
        if (!fs::exists(path)) write_file(path, "");
    }
}

TEST(Corpus, HugoSeesTheSamePagesAfterASave) {
    const std::optional<std::string> root = test::corpus_root();
    if (!root) GTEST_SKIP() << test::no_corpus_text();
    if (run_in("/", "hugo version").status != 0) GTEST_SKIP() << "no hugo";
    const std::vector<CorpusFile> files = corpus_files(*root);
    TempDir dir;
    const std::string site = dir.path();
    write_file(site + "/config.toml", "baseURL = \"http://example.org/\"\ntitle = \"Corpus\"\n");
    make_dirs(site + "/layouts/_default");
    write_file(site + "/layouts/_default/single.html", "");
    write_file(site + "/layouts/_default/list.html", "");

    // Every 15th readable file, in the sources' own folder layout.
    std::vector<std::pair<std::string, std::string>> placed;  // section folder, file name
    for (size_t i = 0; i < files.size(); i += 15) {
        const std::optional<std::string> readable = made_readable(files[i].text);
        if (!readable) continue;
        const fs::path relative(files[i].relative);
        const std::string source = relative.begin()->string();
        const std::string section = source + "-" + std::to_string(i);
        make_dirs(site + "/content/" + section);
        const std::string name = relative.filename();
        write_file(site + "/content/" + section + "/" + name, *readable);
        if (!baca_konten(site, section, name).ok()) {
            fs::remove_all(site + "/content/" + section);
            continue;
        }
        stub_shortcodes(site, *readable);
        placed.emplace_back(section, name);
    }
    std::printf("%zu files placed\n", placed.size());
    EXPECT_EQ(placed.size(), 269u);

    // Files Hugo itself refuses as they are take no part.
    ProgramRun run;
    HugoList before;
    std::vector<std::string> refused;
    for (int attempt = 0; attempt < 40; ++attempt) {
        before = hugo_pages(site, run);
        if (run.status == 0) break;
        static const std::regex culprit(R"(\"(/[^\":]+\.(md|markdown)):)");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(run.output, m, culprit)) << run.output;
        const std::string bad = m[1];
        ASSERT_TRUE(fs::remove(bad)) << run.output;
        refused.push_back(fs::relative(bad, site + "/content").string());
    }
    ASSERT_EQ(run.status, 0) << run.output;
    std::sort(refused.begin(), refused.end());
    for (const std::string& name : refused) std::printf("hugo refuses %s\n", name.c_str());
    std::printf("hugo lists %zu of %zu placed files\n", before.pages.size(), placed.size());
    // Hugo's own refusals (shortcodes it cannot run bare, and the like), and the
    // pages it lists of the rest.
    EXPECT_EQ(refused.size(), 38u);
    EXPECT_EQ(before.pages.size(), 207u) << run.output;
    // Every column Hugo gives takes part, the dates a site's own keys set among them.
    const std::vector<std::string> columns = {"path",        "slug",  "title",    "date", "expiryDate",
                                              "publishDate", "draft", "permalink"};
    ASSERT_EQ(before.columns, columns) << run.output;
    // Pages whose row the site's own keys shape, which a save must carry for
    // Hugo to list them alike: an expiry date, and an address away from the
    // file's own folder (a `url`).
    size_t expiring = 0, placed_elsewhere = 0;
    for (const auto& [path, fields] : before.pages) {
        ASSERT_EQ(fields.size() + 1, columns.size()) << path;
        if (fields[3] != "0001-01-01T00:00:00Z") ++expiring;
        const std::string section = fs::path(path).parent_path().filename();
        if (!fields[6].starts_with("http://example.org/" + section + "/")) ++placed_elsewhere;
    }
    EXPECT_EQ(expiring, 1u);
    EXPECT_EQ(placed_elsewhere, 3u);

    for (const auto& [section, name] : placed) {
        const std::string path = site + "/content/" + section + "/" + name;
        if (!fs::exists(path)) continue;
        Result<KontenMarkdown> record = baca_konten(site, section, name);
        ASSERT_TRUE(record.ok()) << record.error();
        ASSERT_TRUE(simpan_konten(site, section, name, *record).ok());
    }
    const HugoList after = hugo_pages(site, run);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(after.columns, before.columns);
    EXPECT_EQ(after.pages.size(), before.pages.size());
    for (const auto& [path, fields] : before.pages) {
        const auto found = after.pages.find(path);
        ASSERT_NE(found, after.pages.end()) << path;
        ASSERT_EQ(found->second.size(), fields.size()) << path;
        for (size_t c = 0; c < fields.size(); ++c) {
            EXPECT_EQ(found->second[c], fields[c]) << path << ": " << columns[c + 1];
        }
    }
}

}  // namespace
}  // namespace ruvo
