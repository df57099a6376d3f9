// Reading and saving articles beside the plain tools and the front-matter library
// of the JavaScript world: a 20 MB body against cat and cp, lists of 50,000 and
// 500,000 tags (time should grow linearly), a folder of 20,000 real-sized
// articles against gray-matter with js-yaml, and a save in a folder of 100,000
// against one in a folder of ten. Prints each figure beside its goal;
// ends with a failure when a timed call fails or a row cannot be measured.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "content/articles.hpp"
#include "content/content_file.hpp"
#include "content/yaml_nodes.hpp"
#include "corpus_path.hpp"
#include "rows.hpp"

// The process's environment, handed to every program that run_quiet starts, so each child gets the
// same PATH and variables as the benchmark.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace ruvo;
using bench::not_measured;
using bench::verdict;

// A timed call that fails makes its time meaningless: it is named, and the
// benchmark ends with a failure.
// Rows compare the count before and after their timed calls.
int g_failures = 0;

// Only the first failure is printed, so one broken row does not bury the output in repeats. Every
// later one still raises g_failures, and a row passes false as verdict's first argument when the
// count has grown since the row began.
void failed(const std::string& what) {
    if (g_failures == 0) std::printf("FAILED: %s\n", what.c_str());
    ++g_failures;
}

template <class T>
void check(const Result<T>& result, const std::string& what) {
    if (!result.ok()) failed(what + ": " + result.error());
}

void check_ran(int status, const std::string& what) {
    if (status != 0) failed(what + " exited with " + std::to_string(status));
}

// Wall time on the steady clock, which cannot jump back when the system clock is set, so a
// difference is never negative.
double seconds_of(const std::function<void()>& body) {
    const auto start = Clock::now();
    body();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sorts the times and takes index size / 2: five runs give the third smallest, three runs the
// second. With an even count it would take the upper of the two middle times. runs must be at
// least 1, or the vector is empty when it is read.
double median_seconds(int runs, const std::function<void()>& body) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(seconds_of(body));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Runs a program with its output sent to /dev/null (and its input read from a
// file when one is named); answers its exit status.
int run_quiet(std::vector<std::string> args, const std::string& folder = "", const std::string& input = "") {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to /dev/null, so the speed of a terminal never enters the time.
    // Standard error stays attached.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!input.empty()) posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    // addchdir_np is a non-standard extension. An empty folder leaves the child in the benchmark's
    // own working folder.
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    // posix_spawnp searches PATH for argv[0], so plain "cat" and "cp" are enough.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn answers -1, and so does a child that did not exit normally (for instance one
    // ended by a signal). check_ran counts both as failures.
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the command through the shell and gathers everything it prints until end of file; pclose
// then waits for it to finish. A failed popen answers an empty string, which the caller's sscanf
// then rejects.
std::string run_capture(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t n;
    while ((n = ::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

void put(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the file is complete when put
    // returns. An existing file is truncated first.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The whole file as raw bytes, with no change to its line endings.
std::string get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder in the temporary folder, which the benchmark run places in the
// build folder.
fs::path scratch_folder() {
    // mkdtemp rewrites the six X's in place and creates the folder with access for this user only.
    // An empty path on failure tells main to stop before any row.
    std::string pattern = (fs::temp_directory_path() / "ruvo-articles-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

// Repeats the fixed paragraph until the body reaches at least the requested size, so it may
// overshoot by less than one paragraph. Every line in it is real Markdown with emphasis, a link
// and code.
std::string markdown_body(size_t bytes) {
    static const std::string paragraph =
        "Ruvo menulis artikel **Markdown** dengan _front matter_ YAML; setiap baris di sini sama panjangnya. "
        "Kalimat kedua menambahkan [tautan](https://example.org/halaman) dan `kode`.\n\n";
    std::string body;
    body.reserve(bytes + paragraph.size());
    while (body.size() < bytes) body += paragraph;
    // Without a final line ending, which the reader does not give back.
    while (body.back() == '\n') body.pop_back();
    return body;
}

void big_body(const fs::path& dir) {
    // The failure count at the row's start; each verdict below compares against it.
    const int failures = g_failures;
    std::printf("-- one article with a 20 MB body\n");
    const std::string section = dir / "content" / "big";
    fs::create_directories(section);
    KontenMarkdown record;
    record.frontMatter.title = "Artikel besar";
    record.frontMatter.date = "2024-01-01";
    record.frontMatter.tags = std::vector<std::string>{"a", "b"};
    // 20u << 20 is 20 × 1,048,576 = 20,971,520 bytes before the final line endings are trimmed.
    record.konten = markdown_body(20u << 20);
    // The first save both creates a.md and shows that the record can be saved. Without it, every
    // timed read would fail, so the row stops here instead.
    const Status first = simpan_konten(dir.string(), "big", "a.md", record);
    check(first, "simpan_konten of the 20 MB article");
    if (!first.ok()) return;
    const std::string file = section + "/a.md";
    // Each read checks that the body's length matches the saved one, so a short read counts as a
    // failure rather than as a fast time.
    const double read = median_seconds(5, [&] {
        const Result<KontenMarkdown> back = baca_konten(dir.string(), "big", "a.md");
        check(back, "baca_konten of the 20 MB article");
        if (back.ok() && back->konten.size() != record.konten.size()) failed("the 20 MB body did not read back whole");
    });
    // cat of the same file sets the floor for reading it: the bytes moved with no parsing at all.
    const double cat = median_seconds(5, [&] { check_ran(run_quiet({"cat", file}), "cat"); });
    std::printf("baca_konten %.1f ms, cat %.1f ms, ratio %.2f (goal within 3x: %s)\n", read * 1e3, cat * 1e3,
                read / cat, verdict(g_failures == failures, read / cat <= 3).c_str());
    const std::string copy = section + "/copy.txt";
    // Every timed save writes the same record over the same a.md, so all five runs do identical
    // work.
    const double save = median_seconds(5, [&] {
        check(simpan_konten(dir.string(), "big", "a.md", record), "simpan_konten of the 20 MB article");
    });
    // cp into copy.txt beside the article sets the floor for writing the same number of bytes.
    const double cp = median_seconds(5, [&] { check_ran(run_quiet({"cp", file, copy}), "cp"); });
    std::printf("simpan_konten %.1f ms, cp %.1f ms, ratio %.2f (goal within 3x: %s)\n", save * 1e3, cp * 1e3,
                save / cp, verdict(g_failures == failures, save / cp <= 3).c_str());
#ifdef RUVO_INVOKE
    // The whole door: a process that parses the arguments, runs the command and
    // writes the answer, beside a process that only moves the bytes.
    const std::string arguments =
        "{\"hugoRootPath\":\"" + dir.string() + "\",\"section\":\"big\",\"fileName\":\"a.md\"}";
    // The timing includes process start, argument parsing and writing the answer, which is why the
    // goal is looser (5x) than the in-process 3x.
    const double invoke_read = median_seconds(
        5, [&] { check_ran(run_quiet({RUVO_INVOKE, "baca_konten", arguments}), "ruvo-invoke baca_konten"); });
    std::printf("ruvo-invoke baca_konten %.1f ms, cat %.1f ms, ratio %.2f (goal at most 5x: %s)\n",
                invoke_read * 1e3, cat * 1e3, invoke_read / cat,
                verdict(g_failures == failures, invoke_read / cat <= 5).c_str());
    std::string record_json;
    append_json(record_json, record);
    const std::string input = section + "/arguments.json";
    // Drops the closing brace of the arguments and appends ,"data": with the record's JSON and a
    // new brace, giving one object {"hugoRootPath":…,"fileName":"a.md","data":{…}}. The "-"
    // argument below makes the tool read that object from standard input, which run_quiet opens on
    // the file.
    put(input, arguments.substr(0, arguments.size() - 1) + ",\"data\":" + record_json + "}");
    const double invoke_save = median_seconds(5, [&] {
        check_ran(run_quiet({RUVO_INVOKE, "simpan_konten", "-"}, "", input), "ruvo-invoke simpan_konten");
    });
    std::printf("ruvo-invoke simpan_konten %.1f ms, cp %.1f ms, ratio %.2f (goal at most 5x: %s)\n",
                invoke_save * 1e3, cp * 1e3, invoke_save / cp,
                verdict(g_failures == failures, invoke_save / cp <= 5).c_str());
#endif
}

void many_tags(const fs::path& dir) {
    const int failures = g_failures;
    std::printf("-- front matter with many tags\n");
    fs::create_directories(dir / "content" / "tags");
    double read_times[2] = {0, 0}, write_times[2] = {0, 0};
    // Two sizes ten times apart; linear time means the larger takes about ten times as long.
    const size_t counts[2] = {50000, 500000};
    for (int i = 0; i < 2; ++i) {
        KontenMarkdown record;
        record.frontMatter.title = "Banyak tag";
        record.frontMatter.date = "2024-01-01";
        record.frontMatter.tags = std::vector<std::string>();
        for (size_t t = 0; t < counts[i]; ++t) record.frontMatter.tags->push_back("tag-" + std::to_string(t));
        record.konten = "Isi";
        const std::string name = std::to_string(counts[i]) + ".md";
        // The first of the three timed saves then starts with no file of that name.
        fs::remove(dir / "content" / "tags" / name);
        const std::string what = std::to_string(counts[i]) + " tags";
        // Saves run before reads, so the reads find the file. Each read must give back exactly
        // counts[i] tags, or the row counts a failure.
        write_times[i] = median_seconds(3, [&] { check(simpan_konten(dir.string(), "tags", name, record), what); });
        read_times[i] = median_seconds(3, [&] {
            const Result<KontenMarkdown> back = baca_konten(dir.string(), "tags", name);
            check(back, what);
            if (back.ok() && (!back->frontMatter.tags || back->frontMatter.tags->size() != counts[i])) {
                failed(what + " did not read back");
            }
        });
        std::printf("%zu tags: simpan_konten %.1f ms, baca_konten %.1f ms\n", counts[i], write_times[i] * 1e3,
                    read_times[i] * 1e3);
    }
    // Worked example: 50,000 tags saved in 10 ms and 500,000 in 100 ms give x10.0, within x12.
    // Time that grew with the square of the count would give x100.
    const double write_growth = write_times[1] / write_times[0], read_growth = read_times[1] / read_times[0];
    std::printf("ten times the tags: write x%.1f (goal at most x12: %s), read x%.1f (goal at most x12: %s)\n",
                write_growth, verdict(g_failures == failures, write_growth <= 12).c_str(), read_growth,
                verdict(g_failures == failures, read_growth <= 12).c_str());
}

// Saving over an article whose front matter carries one foreign mapping of many
// entries, and reading one whose aliases stand for nearly the whole alias budget.
void hostile_front_matter(const fs::path& dir) {
    const int failures = g_failures;
    std::printf("-- foreign entries carried through a save, aliases near the budget\n");
    fs::create_directories(dir / "content" / "wide");
    KontenMarkdown record;
    record.frontMatter.title = "Lebar";
    record.frontMatter.date = "2024-01-01";
    record.konten = "Isi";
    double save_times[2] = {0, 0};
    const size_t counts[2] = {80000, 800000};
    for (int i = 0; i < 2; ++i) {
        // A front matter with title and one mapping under extra holding counts[i] entries, for
        // example k0: v through k79999: v for the first size.
        std::string old = "---\ntitle: x\nextra:\n";
        for (size_t e = 0; e < counts[i]; ++e) old += "  k" + std::to_string(e) + ": v\n";
        old += "---\nLama\n";
        const std::string file = (dir / "content" / "wide" / "a.md").string();
        save_times[i] = median_seconds(3, [&] {
            // The old text is written again before each save, so every run saves over the same
            // starting file. That write is part of the measured time.
            put(file, old);
            check(simpan_konten(dir.string(), "wide", "a.md", record), "the save over foreign entries");
        });
        std::printf("%zu foreign entries: simpan_konten %.1f ms\n", counts[i], save_times[i] * 1e3);
    }
    // The same linear-growth test as the tags: ten times the entries should cost at most twelve
    // times the time.
    const double growth = save_times[1] / save_times[0];
    std::printf("ten times the entries: save x%.1f (goal at most x12: %s)\n", growth,
                verdict(g_failures == failures, growth <= 12).c_str());

    // Six levels of nine aliases: 597,871 nodes copied out, within the budget.
    std::string aliases = "---\ntitle: x\ndate: d\ndraft: false\na0: &a0 lol\n";
    // Level n is a flow list of nine aliases of level n − 1. For example, level 1 is a1: &a1 [*a0,
    // *a0, …] with nine *a0, so each level multiplies what the previous one stands for.
    for (int level = 1; level <= 6; ++level) {
        aliases += "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [";
        // The first item gets no leading comma.
        for (int i = 0; i < 9; ++i) aliases += (i ? ", *a" : "*a") + std::to_string(level - 1);
        aliases += "]\n";
    }
    aliases += "---\nIsi\n";
    const std::string file = (dir / "content" / "wide" / "aliases.md").string();
    put(file, aliases);
    // Reads of the alias file do not change it, so it is written once before them.
    const double read = median_seconds(
        5, [&] { check(baca_konten(dir.string(), "wide", "aliases.md"), "baca_konten of the nested aliases"); });
    // The saves replace the file, so it is restored before each one. Each save then meets the
    // nested aliases again.
    const double save = median_seconds(5, [&] {
        put(file, aliases);
        check(simpan_konten(dir.string(), "wide", "aliases.md", record), "simpan_konten over the nested aliases");
    });
    // Both goals are absolute: read and save must each stay under 0.1 s.
    std::printf("%zu bytes of nested aliases: baca_konten %.2f ms (goal below 100 ms: %s), simpan_konten %.2f ms"
                " (goal below 100 ms: %s)\n",
                aliases.size(), read * 1e3, verdict(g_failures == failures, read < 0.1).c_str(), save * 1e3,
                verdict(g_failures == failures, save < 0.1).c_str());
}

// Real articles with the required keys they lack added at the top.
std::vector<std::string> real_articles() {
    std::vector<std::string> texts;
    const fs::path corpus = corpus_path();
    // With no corpus the list is empty, and folder_of_articles reports its row as not measured.
    if (!fs::exists(corpus)) return texts;
    std::vector<fs::path> paths;
    for (const auto& e : fs::recursive_directory_iterator(corpus)) {
        if (e.is_regular_file() && e.path().extension() == ".md") paths.push_back(e.path());
    }
    // Directory iteration order is unspecified. Sorting fixes which text each of the 20,000 files
    // receives, so runs can be compared.
    std::sort(paths.begin(), paths.end());
    for (const fs::path& p : paths) {
        const std::string text = get(p);
        const SplitFile split = split_front_matter(text);
        // Files without front matter are skipped, as are those whose YAML does not parse to a
        // document with a mapping at the top.
        if (!split.front_matter) continue;
        auto parsed = yaml::read_stream(*split.front_matter);
        const auto* stream = std::get_if<yaml::Stream>(&parsed);
        if (stream == nullptr || stream->documents.empty()) continue;
        const yaml::Node& root = *stream->documents.front().root;
        if (root.kind != yaml::Kind::Mapping) continue;
        std::set<std::string> keys;
        // Only keys that key_text turns into text are collected; any other key is ignored.
        for (const yaml::Entry& e : root.entries) {
            if (auto k = yaml::key_text(*e.key)) keys.insert(*k);
        }
        std::string added;
        if (!keys.count("title")) added += "title: Judul\n";
        if (!keys.count("date")) added += "date: 2024-01-01\n";
        if (!keys.count("draft")) added += "draft: false\n";
        // The missing keys go straight after the first line, the opening delimiter, so they become
        // the first keys of the front matter.
        const size_t first = text.find('\n') + 1;
        const std::string readable = text.substr(0, first) + added + text.substr(first);
        const SplitFile again = split_front_matter(readable);
        auto fm = parse_front_matter(*again.front_matter);
        // Only texts whose front matter the parser accepts and finds present are kept.
        if (fm.ok() && fm->has_value()) texts.push_back(readable);
    }
    return texts;
}

void folder_of_articles(const fs::path& dir) {
    const int failures = g_failures;
    std::printf("-- a folder of 20,000 real-sized articles\n");
    std::vector<std::string> texts = real_articles();
    if (texts.empty()) {
        not_measured("ruvo against gray-matter",
                     "no real articles at " + corpus_path().string() + "; RUVO_CORPUS names the corpus");
        return;
    }
    const fs::path section = dir / "content" / "folder";
    fs::create_directories(section);
    // File i gets texts[i % n]. With 700 texts, for instance, files 0, 700 and 1,400 all hold the
    // first text.
    constexpr size_t kFiles = 20000;
    std::vector<std::string> names;
    size_t bytes = 0;
    for (size_t i = 0; i < kFiles; ++i) {
        names.push_back(std::to_string(i) + ".md");
        const std::string& text = texts[i % texts.size()];
        put((section / names.back()).string(), text);
        bytes += text.size();
    }
    std::vector<KontenMarkdown> records;
    records.reserve(kFiles);
    // One pass over all 20,000 files rather than a median: the pass is long enough to smooth out
    // noise, and a second pass would meet warm caches differently.
    const double read = seconds_of([&] {
        for (const std::string& name : names) {
            auto record = baca_konten(dir.string(), "folder", name);
            if (!record.ok()) failed("baca_konten of " + name + ": " + record.error());
            // Only records that were read are kept, and the write rate below divides by their
            // count.
            if (record.ok()) records.push_back(std::move(*record));
        }
    });
    const double write = seconds_of([&] {
        for (size_t i = 0; i < records.size(); ++i) {
            const Status saved = simpan_konten(dir.string(), "folder", names[i], records[i]);
            if (!saved.ok()) failed("simpan_konten of " + names[i] + ": " + saved.error());
        }
    });
    // Input size in MiB, e.g. 52,428,800 bytes give 50.0 for the MB/s figure.
    const double mb = static_cast<double>(bytes) / (1 << 20);
    std::printf("ruvo: read %.0f files/s (%.1f MB/s), write %.0f files/s\n", kFiles / read, mb / read,
                records.size() / write);

    // The same folder, as written by the originals, for the library.
    for (size_t i = 0; i < kFiles; ++i) put((section / names[i]).string(), texts[i % texts.size()]);
    // The library as the set-up installed it into the build folder, pinned by
    // bench/package-lock.json; a run neither fetches it nor writes beside its sources.
    const fs::path script = fs::path(__FILE__).parent_path() / "gray_matter_bench.js";
    // RUVO_BENCH_PACKAGES must be a string literal, since it is joined to its neighbours at
    // compile time. Standard error is merged into the capture, so a failing node's message reaches
    // not_measured.
    const std::string output = run_capture("NODE_PATH='" RUVO_BENCH_PACKAGES "' node '" + script.string() + "' '" +
                                           section.string() + "' 2>&1");
    double js_read = 0, js_write = 0;
    size_t js_files = 0;
    // The output must begin with exactly this JSON, keys in this order; anything else means the
    // library did not run.
    if (std::sscanf(output.c_str(), "{\"files\":%zu,\"read\":%lf,\"write\":%lf}", &js_files, &js_read,
                    &js_write) != 3) {
        not_measured("ruvo against gray-matter", "gray-matter did not run: " + output);
        return;
    }
    // The library must have handled every file, or its rate is not comparable.
    if (js_files != kFiles) failed("gray-matter handled " + std::to_string(js_files) + " files");
    std::printf("gray-matter: read %.0f files/s, write %.0f files/s\n", kFiles / js_read, kFiles / js_write);
    // js_read / read is the library's time over ruvo's, so above 1 means ruvo took less time.
    std::printf("ruvo against gray-matter: read x%.2f faster (goal above 1: %s), write x%.2f faster"
                " (goal above 1: %s)\n",
                js_read / read, verdict(g_failures == failures, js_read / read > 1).c_str(), js_write / write,
                verdict(g_failures == failures, js_write / write > 1).c_str());
}

#ifdef RUVO_INVOKE
// A save through the whole door in a folder of 100,000 articles against one in a
// folder of ten: alternating runs, so that both sides meet the same machine.
void save_in_a_full_folder(const fs::path& dir) {
    const int failures = g_failures;
    std::printf("-- a save in a folder of 100,000 against one in a folder of ten\n");
    // The text that fills both folders; the record being saved is built separately below.
    const std::string text = "---\ntitle: Judul\ndate: 2024-01-01\ndraft: false\n---\n" + markdown_body(2000) + "\n";
    // Side 0 is the folder of ten, side 1 the folder of 100,000.
    const std::pair<const char*, size_t> folders[2] = {{"ten", 10}, {"full", 100000}};
    std::string inputs[2];
    KontenMarkdown record;
    record.frontMatter.title = "Judul";
    record.frontMatter.date = "2024-01-01";
    record.konten = markdown_body(2000);
    std::string record_json;
    append_json(record_json, record);
    for (int side = 0; side < 2; ++side) {
        const fs::path section = dir / "content" / folders[side].first;
        fs::create_directories(section);
        for (size_t i = 0; i < folders[side].second; ++i) put((section / (std::to_string(i) + ".md")).string(), text);
        // Both argument files name 5.md, which exists in both folders, so each save overwrites an
        // existing article.
        inputs[side] = (dir / (std::string(folders[side].first) + ".json")).string();
        put(inputs[side], "{\"hugoRootPath\":\"" + dir.string() + "\",\"section\":\"" + folders[side].first +
                              "\",\"fileName\":\"5.md\",\"data\":" + record_json + "}");
    }
    // An odd count, so the median at index 15 is one real run: the 16th of 31.
    constexpr int kRuns = 31;
    std::vector<double> times[2];
    for (int run = 0; run < kRuns; ++run) {
        for (int turn = 0; turn < 2; ++turn) {
            // Run 0 times the ten-file folder then the full one; run 1 the full one first. The
            // order alternates, so neither side always runs second.
            const int side = (run + turn) % 2;
            times[side].push_back(seconds_of([&] {
                check_ran(run_quiet({RUVO_INVOKE, "simpan_konten", "-"}, "", inputs[side]), "ruvo-invoke simpan_konten");
            }));
        }
    }
    double medians[2];
    for (int side = 0; side < 2; ++side) {
        std::sort(times[side].begin(), times[side].end());
        medians[side] = times[side][kRuns / 2];
    }
    // Above 1 means the save was slower among 100,000 articles; the goal allows 15% more.
    const double ratio = medians[1] / medians[0];
    std::printf("ruvo-invoke simpan_konten, median of %d: folder of ten %.1f ms, of 100,000 %.1f ms, ratio %.3f"
                " (goal at most 1.15: %s)\n",
                kRuns, medians[0] * 1e3, medians[1] * 1e3, ratio, verdict(g_failures == failures, ratio <= 1.15).c_str());
}
#endif

}  // namespace

int main() {
    const fs::path dir = scratch_folder();
    if (dir.empty()) {
        not_measured("every row", "no scratch folder in " + fs::temp_directory_path().string());
        return 1;
    }
    std::printf("scratch folder %s\n", dir.c_str());
    big_body(dir);
    many_tags(dir);
    hostile_front_matter(dir);
    folder_of_articles(dir);
#ifdef RUVO_INVOKE
    save_in_a_full_folder(dir);
#endif
    // The error_code form reports failure instead of throwing, so a folder that cannot be removed
    // does not change the exit status.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    // Nonzero when any timed call failed; how exit_status folds in rows that were not measured is
    // up to rows.hpp.
    return bench::exit_status(g_failures > 0);
}
