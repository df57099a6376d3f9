// The page on a section of 5,000 real-sized articles and one of 20,000 small
// ones, in the real shell under a private X server: the choice of a section
// until its first screenful of rows shows, beside the page's own call of
// list_konten for it; a real click on an article until the editor shows its
// text, beside the page's own call of baca_konten for the same article; and
// real key presses in the search box: the work each one needs before its frame,
// and the time until the list holds exactly the matching entries, beside
// building and laying out as many bare boxes in the same page. Times are taken
// inside the page (performance.now, requestAnimationFrame); every figure is a
// median of repeated runs, because the machine may be busy with other work.
// Ends with a failure when a row could not be measured.
#include <cstdio>

#if __has_include("page_fixture.hpp")
#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "content/articles.hpp"
#include "corpus_path.hpp"
#include "page_fixture.hpp"
#include "rows.hpp"

namespace {

namespace fs = std::filesystem;
using namespace ruvo::browser;
using namespace ruvo::browser::page;
using ruvo::Json;

constexpr int kArticles = 5000;
constexpr const char* kSection = "artikel";
constexpr int kArchive = 20000;
constexpr const char* kArchiveSection = "arsip";

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Real articles from the shared corpus when it is there; the keys the editor
// needs are added where a file lacks them.
std::vector<std::string> corpus_texts() {
    std::vector<std::string> texts;
    const fs::path corpus = corpus_path();
    if (!fs::exists(corpus)) return texts;
    std::vector<fs::path> paths;
    for (const auto& e : fs::recursive_directory_iterator(corpus)) {
        if (e.is_regular_file() && e.path().extension() == ".md") paths.push_back(e.path());
    }
    std::sort(paths.begin(), paths.end());
    for (const fs::path& p : paths) {
        std::string text = read_all(p);
        if (text.rfind("---\n", 0) != 0) continue;
        const size_t end = text.find("\n---\n", 3);
        if (end == std::string::npos) continue;
        const std::string head = "\n" + text.substr(4, end - 3);
        std::string added;
        for (const char* key : {"title", "date", "draft"}) {
            if (head.find("\n" + std::string(key) + ":") == std::string::npos) {
                const std::string k = key;
                added += k + (k == "draft" ? ": false\n" : k == "date" ? ": 2024-01-01\n" : ": Artikel\n");
            }
        }
        texts.push_back("---\n" + added + text.substr(4));
    }
    return texts;
}

std::string name_of(int i) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "artikel-%04d.md", i);
    return buffer;
}

std::string archive_name_of(int i) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "arsip-%05d.md", i);
    return buffer;
}

// The section, with every article checked to read back; one that does not gets
// a plain article instead, so every click opens something.
std::string make_site() {
    const std::string root = make_project("situs-besar");
    const std::vector<std::string> texts = corpus_texts();
    const std::string folder = root + "/content/" + kSection;
    g_mkdir_with_parents(folder.c_str(), 0755);
    size_t bytes = 0;
    int replaced = 0;
    for (int i = 0; i < kArticles; ++i) {
        const std::string path = folder + "/" + name_of(i);
        std::string text = texts.empty() ? std::string() : texts[static_cast<size_t>(i) % texts.size()];
        // Each body is told apart from the others, so the editor's text names the article.
        text += "\n\nNomor " + std::to_string(i) + "\n";
        write(path, text);
        if (!ruvo::baca_konten(root, kSection, name_of(i)).ok()) {
            text = article("Artikel " + std::to_string(i), "Isi artikel nomor " + std::to_string(i) + ".\n");
            write(path, text);
            ++replaced;
        }
        bytes += text.size();
    }
    std::printf("section of %d articles, %.1f MB (%s; %d plain)\n", kArticles, bytes / 1048576.0,
                texts.empty() ? "no corpus: plain articles" : "real articles from the corpus", replaced);
    const std::string archive = root + "/content/" + kArchiveSection;
    g_mkdir_with_parents(archive.c_str(), 0755);
    for (int i = 0; i < kArchive; ++i) {
        write(archive + "/" + archive_name_of(i), article("Arsip " + std::to_string(i), "Isi.\n"));
    }
    std::printf("section of %d small articles\n", kArchive);
    return root;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double maximum(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

using ruvo::bench::not_measured;

// Nothing measured meets no goal. Each text lives as long as the benchmark, for
// the printf that shows it beside its figure.
const char* verdict(bool measured, bool met) {
    static std::deque<std::string> texts;
    return texts.emplace_back(ruvo::bench::verdict(measured, met)).c_str();
}

// The median time between two animation frames.
double frame_ms(Session& session) {
    Json r = session.eval(
        "const times = []; await new Promise((done) => {"
        " const step = (t) => { times.push(t); if (times.length > 61) done(); else requestAnimationFrame(step); };"
        " requestAnimationFrame(step); });"
        " const gaps = times.slice(1).map((t, i) => t - times[i]).sort((a, b) => a - b);"
        " return gaps[gaps.length >> 1];");
    return r.is_number() ? r.get<double>() : 0;
}

bool load_section(Session& session, const char* section, int count);

// The page's own call of a command, timed in the page.
double call_alone_ms(Session& session, const std::string& command, const std::string& args) {
    Json r = session.eval("const t0 = performance.now(); await __NATIVE__.core.invoke(" + js_string(command) +
                          ", " + args + "); return performance.now() - t0;");
    return r.is_number() ? r.get<double>() : -1;
}

std::string article_args(const char* section, const std::string& file) {
    return "{hugoRootPath: navigation.root, section: " + js_string(section) +
           ", fileName: " + js_string(file) + "}";
}

std::string section_args(const char* section) {
    return "{hugoRootPath: navigation.root, section: " + js_string(section) + "}";
}

// The height of one row of the file list, from an entry that is drawn.
constexpr const char* kRowHeight =
    "const row = [...document.querySelectorAll('#file-list .tree-file')]"
    " .find((e) => e.getClientRects().length); const row_height = row ? row.getBoundingClientRect().height : 0;";

// A real click on the article's entry; timed from the click's dispatch in the
// page to the first frame in which the editor view is shown holding the text.
double click_to_editor_ms(Session& session, const std::string& file, const std::string& expected) {
    Json where = session.eval(
        std::string(kRowHeight) +
        "const a = document.querySelector('#file-list a[data-filename=' + JSON.stringify(" + js_string(file) +
        ") + ']'); if (!a || !row_height) return null;"
        // Only the rows near the view are drawn: scroll the article's row to the middle, as a user would.
        " const box = document.querySelector('.sidebar-content');"
        " box.scrollTop = allFiles.indexOf(" + js_string(file) + ") * row_height - (box.clientHeight - row_height) / 2;"
        " await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
        " const expected = " + js_string(expected) +
        ";"
        " window.__bench = {clicked: null, shown: null};"
        " const view = document.getElementById('editor-view');"
        " const ready = () => view.classList.contains('active') && easyMDE.value() === expected;"
        " const observer = new MutationObserver(() => {"
        "   if (window.__bench.clicked === null || window.__bench.shown !== null || !ready()) return;"
        "   observer.disconnect(); window.__bench.shown = -1;"
        "   requestAnimationFrame(() => { window.__bench.shown = performance.now(); }); });"
        " observer.observe(document.body, {subtree: true, childList: true, attributes: true, characterData: true});"
        " document.addEventListener('click', () => { window.__bench.clicked = performance.now(); },"
        "   {capture: true, once: true});"
        " const b = a.getBoundingClientRect(); if (!b.height) return null;"
        " return [b.x + b.width / 2, b.y + b.height / 2];");
    if (!where.is_array()) return -1;
    session.click(where[0].get<double>(), where[1].get<double>());
    if (!session.wait_for_js("return window.__bench.shown > 0;")) return -1;
    Json r = session.eval("return window.__bench.shown - window.__bench.clicked;");
    // Let the page's own follow-ups (focus, history reset) finish before the next click.
    session.wait_for_js(
        "return document.activeElement && document.activeElement.closest('.CodeMirror') !== null;");
    return r.is_number() ? r.get<double>() : -1;
}

struct Opening {
    double call = 0;         // list_konten alone, called by the page just before
    double first = 0;        // from the choice until the frame that shows the first screenful
    double gap_first = 0;    // longest time between two frames until then
    double complete = 0;     // from the choice until the list holds every entry
    double gap_complete = 0; // longest time between two frames until then
    bool exact = false;      // the first screenful, and then the whole list, in the specified order
};

// Chooses the section as the user would and watches every frame: the first
// screenful counts as shown in the frame whose rows under the sidebar's points
// are the first names in the specified order (default locale, base
// sensitivity, equal names in the answer's order); the list is complete when it
// is no longer busy and holds every name in that order.
bool open_section(Session& session, const char* section, double row_height, Opening& out) {
    std::vector<double> calls;
    for (int i = 0; i < 3; ++i) calls.push_back(call_alone_ms(session, "list_konten", section_args(section)));
    out.call = median(calls);
    session.eval(
        "const names = await __NATIVE__.core.invoke('list_konten', " + section_args(section) + ");"
        " const collator = new Intl.Collator(undefined, {sensitivity: 'base'});"
        " const sorted = [...names].sort(collator.compare);"
        " const row = " + std::to_string(row_height) + ";"
        " const list = document.getElementById('file-list'); const box = list.parentElement;"
        " const o = window.__open = {done: false};"
        " await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
        " const b = box.getBoundingClientRect();"
        " const rows = Math.min(sorted.length, Math.floor(box.clientHeight / row));"
        " const screenful = () => { for (let i = 0; i < rows; i++) {"
        "   const a = document.elementFromPoint(b.left + b.width / 2, b.top + (i + 0.5) * row)?.closest('a');"
        "   if (!a || a.dataset.filename !== sorted[i]) return false; } return true; };"
        " const s = document.getElementById('section-select');"
        " o.start = performance.now(); let last = o.start; o.gap = 0;"
        " const tick = () => { const now = performance.now(); o.gap = Math.max(o.gap, now - last); last = now;"
        "   if (o.first === undefined && screenful()) { o.first = now - o.start; o.gapFirst = o.gap; }"
        "   if (o.first !== undefined && !list.hasAttribute('aria-busy')) {"
        "     const got = [...list.querySelectorAll('a')].map((a) => a.dataset.filename);"
        "     o.complete = now - o.start; o.gapComplete = o.gap;"
        "     o.exact = got.length === sorted.length && got.every((n, i) => n === sorted[i]); o.done = true; return; }"
        "   if (now - o.start > 120000) { o.done = true; return; }"
        "   requestAnimationFrame(tick); };"
        " s.value = " + js_string(section) + "; s.dispatchEvent(new Event('change', {bubbles: true}));"
        " requestAnimationFrame(tick); return null;");
    if (!session.wait_for_js("return window.__open.done;")) return false;
    const Json o = session.eval("return window.__open;");
    if (!o.contains("complete")) return false;
    out.first = o["first"].get<double>();
    out.gap_first = o["gapFirst"].get<double>();
    out.complete = o["complete"].get<double>();
    out.gap_complete = o["gapComplete"].get<double>();
    out.exact = o["exact"].get<bool>();
    return true;
}

// Opens the two sections in turn, each replacing the other's list, and prints
// each section's medians beside the goals: the first screenful within the
// call + 150 ms, no frame longer than the call + 50 ms meanwhile.
void open_sections(Session& session, double row_height) {
    struct Section {
        const char* name;
        int count;
        std::vector<Opening> runs;
    };
    std::vector<Section> sections = {{kSection, kArticles, {}}, {kArchiveSection, kArchive, {}}};
    const int kOpenings = 7;
    for (int run = 0; run < kOpenings; ++run) {
        for (Section& section : sections) {
            Opening o;
            if (!open_section(session, section.name, row_height, o)) {
                not_measured(std::string("opening ") + section.name, "the list did not complete");
                continue;
            }
            section.runs.push_back(o);
        }
    }
    for (const Section& section : sections) {
        std::vector<double> call, first, gap_first, complete, gap_complete;
        bool exact = !section.runs.empty();
        for (const Opening& o : section.runs) {
            call.push_back(o.call);
            first.push_back(o.first);
            gap_first.push_back(o.gap_first);
            complete.push_back(o.complete);
            gap_complete.push_back(o.gap_complete);
            exact = exact && o.exact;
        }
        const double c = median(call), f = median(first), g = median(gap_first);
        const bool measured = !section.runs.empty();
        std::printf("-- opening a section of %d entries, %zu runs\n", section.count, section.runs.size());
        std::printf("list_konten alone, called by the page: median %.1f ms (max %.1f)\n", c, maximum(call));
        std::printf("choice to first screenful: median %.1f ms (max %.1f); goal call + 150 = %.1f ms, ratio %.2f (%s)\n",
                    f, maximum(first), c + 150, f / (c + 150), verdict(measured, f <= c + 150));
        std::printf("longest frame until then: median %.1f ms (max %.1f); goal call + 50 = %.1f ms, ratio %.2f (%s)\n",
                    g, maximum(gap_first), c + 50, g / (c + 50), verdict(measured, g <= c + 50));
        std::printf("choice to whole list: median %.1f ms (max %.1f), longest frame until then median %.1f ms"
                    " (max %.1f, goal %.1f, %s); order %s\n",
                    median(complete), maximum(complete), median(gap_complete), maximum(gap_complete), c + 50,
                    verdict(measured, median(gap_complete) <= c + 50),
                    exact ? "exactly the specified one" : "NOT the specified one");
    }
}

// Real clicks on articles spread over the section, each beside the page's own
// call of baca_konten for the same article.
void click_articles(Session& session, const char* section, int count, std::string (*name)(int),
                    double frame, double absolute_goal) {
    std::printf("-- opening an article by a click in a section of %d entries\n", count);
    if (!load_section(session, section, count)) {
        not_measured(section, "the file list did not load");
        return;
    }
    std::vector<double> alone, clicked;
    const int kRuns = 25;
    for (int run = 0; run < kRuns + 2; ++run) {
        const std::string file = name((run * 197 + 13) % count);
        Json record = session.eval("return await __NATIVE__.core.invoke('baca_konten', " +
                                   article_args(section, file) + ");");
        const std::string expected = record.value("konten", "");
        const double a = call_alone_ms(session, "baca_konten", article_args(section, file));
        const double c = click_to_editor_ms(session, file, expected);
        if (a < 0 || c < 0) {
            not_measured("article " + file, "the editor did not show it");
            continue;
        }
        if (run < 2) continue;  // the first ones warm the page's code paths
        alone.push_back(a);
        clicked.push_back(c);
    }
    const double a = median(alone), c = median(clicked);
    const double goal = 1.5 * a + frame;
    const bool measured = !clicked.empty() && frame > 0;
    std::printf("baca_konten alone, called by the page: median %.2f ms (max %.2f), %zu runs\n", a, maximum(alone),
                alone.size());
    std::printf("click to editor showing the text: median %.2f ms (max %.2f)\n", c, maximum(clicked));
    std::printf("goal: under 1.5 x %.2f + %.2f = %.2f ms; ratio click / goal %.2f (%s)\n", a, frame, goal,
                goal > 0 ? c / goal : 0, verdict(measured, c < goal));
    if (absolute_goal > 0) {
        std::printf("goal: median within %.0f ms; ratio %.2f (%s)\n", absolute_goal, c / absolute_goal,
                    verdict(measured, c <= absolute_goal));
    }
}

struct Keystroke {
    double script = 0;    // the page's input handling
    double layout = 0;    // style and layout of the new list, forced at once
    double draw = 0;      // the frame's own work after its animation callbacks
    double work = 0;      // all three: what must fit in one frame
    double complete = 0;  // from the key until the list holds exactly the matching entries
    double gap = 0;       // longest time between two frames until then
    int shown = 0;        // entries in the list afterwards
    bool exact = false;   // the list is exactly the matching names, in order
};

// Measures every keystroke into the search box: the page's input handling
// (with the list's layout forced), the frame that follows (without the slices
// the page draws after it), and the drawing until the list is no longer busy. Installed once; each section starts a new
// record of keys.
void install_key_probe(Session& session) {
    session.eval(
        "window.__keys = [];"
        " const box = document.getElementById('search-input');"
        " const list = document.getElementById('file-list');"
        " if (window.__keyProbe) { box.focus(); box.value = ''; return null; }"
        " window.__keyProbe = true;"
        // The frame's own end is marked from an animation callback asked for at the
        // key, before the page's handling: its message then comes before any work
        // the page queues from the same frame, which belongs to later frames.
        " box.addEventListener('keydown', () => { const k = {down: performance.now()}; window.__keys.push(k);"
        "   requestAnimationFrame(() => { k.frame = performance.now();"
        "     const channel = new MessageChannel();"
        "     channel.port1.onmessage = () => { k.drawn = performance.now(); };"
        "     channel.port2.postMessage(0); }); }, true);"
        " box.addEventListener('input', () => {"
        "   const k = window.__keys[window.__keys.length - 1]; if (!k || k.handled) return;"
        "   k.handled = performance.now();"
        "   void list.offsetHeight; k.laid = performance.now();"
        "   k.gap = 0; let last = k.laid;"
        "   const done = () => { k.complete = performance.now();"
        "     const q = box.value.toLowerCase();"
        "     const want = allFiles.filter((n) => n.toLowerCase().includes(q));"
        "     const got = [...list.querySelectorAll('a')].map((a) => a.dataset.filename);"
        "     k.shown = got.length;"
        "     k.exact = got.length === want.length && got.every((n, i) => n === want[i]); };"
        "   if (list.hasAttribute('aria-busy')) {"
        "     const observer = new MutationObserver(() => {"
        "       if (!list.hasAttribute('aria-busy')) { observer.disconnect(); done(); } });"
        "     observer.observe(list, {attributes: true, attributeFilter: ['aria-busy']});"
        "   } else { done(); }"
        "   const tick = (t) => { k.gap = Math.max(k.gap, t - last); last = t;"
        "     if (!k.complete) requestAnimationFrame(tick); };"
        "   requestAnimationFrame(tick); });"
        " box.focus(); box.value = ''; return null;");
}

bool press(Session& session, const std::string& key, Keystroke& out) {
    const Json before = session.eval("return window.__keys.length;");
    session.press_key(key);
    const std::string index = before.dump();
    if (!session.wait_for_js("const k = window.__keys[" + index + "]; return !!(k && k.drawn && k.complete);")) {
        return false;
    }
    Json k = session.eval("return window.__keys[" + index + "];");
    out.script = k["handled"].get<double>() - k["down"].get<double>();
    out.layout = k["laid"].get<double>() - k["handled"].get<double>();
    out.draw = k["drawn"].get<double>() - k["frame"].get<double>();
    out.work = out.script + out.layout + out.draw;
    out.complete = k["complete"].get<double>() - k["down"].get<double>();
    out.gap = k["gap"].get<double>();
    out.shown = k["shown"].get<int>();
    out.exact = k["exact"].get<bool>();
    return true;
}

// This page's time to build and lay out `count` bare boxes with text.
double bare_boxes_ms(Session& session, int count) {
    Json r = session.eval(
        "const d = document.createElement('div'); document.body.appendChild(d); void d.offsetHeight;"
        " const t = performance.now();"
        " for (let i = 0; i < " + std::to_string(count) +
        "; i++) { const e = document.createElement('div'); e.textContent = 'x' + i; d.appendChild(e); }"
        " void d.offsetHeight; const spent = performance.now() - t; d.remove(); return spent;");
    return r.is_number() ? r.get<double>() : -1;
}

bool load_section(Session& session, const char* section, int count) {
    session.eval("document.getElementById('home-btn').click(); return null;");
    choose_section(session, section);
    const bool loaded = session.wait_for_js("const l = document.getElementById('file-list');"
                                            " return !l.hasAttribute('aria-busy') && l.querySelectorAll('a').length === " +
                                                std::to_string(count) + ";");
    if (!loaded) {
        std::printf("the list as it stands: %s\n",
                    session.js("const l = document.getElementById('file-list');"
                               " return {section: currentSection, names: allFiles.length,"
                               " links: l.querySelectorAll('a').length, busy: l.hasAttribute('aria-busy'),"
                               " first: l.firstElementChild && l.firstElementChild.textContent};")
                        .value.dump()
                        .c_str());
    }
    return loaded;
}

// Typing into the search box of a section whose names all start with `prefix`:
// the prefix keeps every entry, two digits narrow the list, then the text is
// erased key by key, which widens it again up to every entry. The keys are
// typed in several rounds; each key's figures are the medians of its rounds.
void type_in_section(Session& session, const char* section, int count, const std::string& prefix, double frame) {
    std::printf("-- search keystrokes on %d entries\n", count);
    if (!load_section(session, section, count)) {
        not_measured(section, "the file list did not load");
        return;
    }
    install_key_probe(session);
    std::vector<std::string> keys;
    const std::string text = prefix + "12";
    for (char ch : text) keys.push_back(ch == '-' ? "minus" : std::string(1, ch));
    for (size_t i = 0; i < text.size(); ++i) keys.push_back("BackSpace");
    const int kRounds = 3;
    struct Key {
        std::vector<double> work, script, layout, draw, complete, gap, bare;
        int shown = 0;
        bool exact = true, measured = false;
    };
    std::vector<Key> figures(keys.size());
    for (int round = 0; round < kRounds; ++round) {
        for (size_t i = 0; i < keys.size(); ++i) {
            Keystroke k;
            if (!press(session, keys[i], k)) {
                not_measured("key " + keys[i], "the list did not complete");
                figures[i].exact = false;
                continue;
            }
            Key& f = figures[i];
            f.measured = true;
            f.work.push_back(k.work);
            f.script.push_back(k.script);
            f.layout.push_back(k.layout);
            f.draw.push_back(k.draw);
            f.complete.push_back(k.complete);
            f.gap.push_back(k.gap);
            f.bare.push_back(bare_boxes_ms(session, k.shown));
            f.shown = k.shown;
            f.exact = f.exact && k.exact;
        }
    }
    std::vector<double> work;
    double worst_work = 0, worst_ratio = 0, worst_gap = 0, all_max = 0;
    bool all_exact = true, ratio_measured = false, measured = false;
    for (size_t i = 0; i < keys.size(); ++i) {
        const Key& f = figures[i];
        all_exact = all_exact && f.exact;
        if (!f.measured) continue;
        measured = true;
        const double w = median(f.work), bare = median(f.bare), complete = median(f.complete), gap = median(f.gap);
        const double goal = 1.5 * bare + frame;
        const double ratio = goal > 0 ? complete / goal : 0;
        std::printf("  key %-9s %5d entries%s: work %6.1f ms (script %5.1f, style and layout %5.1f, frame %5.1f;"
                    " max %6.1f); complete %6.1f ms, %d bare boxes %6.1f ms, goal 1.5 x bare + one frame %6.1f ms,"
                    " ratio %.2f; longest frame gap %5.1f ms\n",
                    keys[i].c_str(), f.shown, f.exact ? "" : " (NOT the matching names)", w, median(f.script),
                    median(f.layout), median(f.draw), maximum(f.work), complete, f.shown, bare, goal, ratio, gap);
        work.insert(work.end(), f.work.begin(), f.work.end());
        worst_work = std::max(worst_work, w);
        all_max = std::max(all_max, maximum(f.work));
        // Small lists are done within the frame; their ratio to a few bare boxes says nothing.
        if (f.shown >= 500 && bare > 0) {
            worst_ratio = std::max(worst_ratio, ratio);
            ratio_measured = true;
        }
        worst_gap = std::max(worst_gap, gap);
    }
    const double med = median(work);
    std::printf("keystroke work on %d entries, %d rounds: median %.2f ms (goal 16, ratio %.2f, %s); worst key"
                " (its median) %.2f ms (goal 50, ratio %.2f, %s); slowest single keystroke %.2f ms\n",
                count, kRounds, med, med / 16, verdict(measured, med <= 16), worst_work, worst_work / 50,
                verdict(measured, worst_work <= 50), all_max);
    std::printf("list complete on %d entries: worst ratio complete / (1.5 x bare boxes + one frame) %.2f (%s, lists"
                " of 500 or more); longest frame gap while drawing %.1f ms (goal 50, %s); lists %s\n",
                count, worst_ratio, verdict(ratio_measured, worst_ratio <= 1), worst_gap,
                verdict(measured, worst_gap <= 50), all_exact ? "exactly the matching names" : "NOT always the matching names");
}

void run() {
    const std::string root = make_site();
    Session session(false);
    save_root_setting(session, root);
    session.start();
    if (!session.wait_for_js("return [...document.getElementById('section-select').options]"
                             ".some((o) => o.value === " + js_string(kSection) + ");")) {
        not_measured(kSection, "the section did not load");
        return;
    }
    if (!load_section(session, kSection, kArticles)) {
        not_measured(kSection, "the file list did not load");
        return;
    }

    const double frame = frame_ms(session);
    const Json row = session.eval(std::string(kRowHeight) + " return row_height;");
    const double row_height = row.is_number() ? row.get<double>() : 0;
    std::printf("one frame (median time between animation frames): %.2f ms; one row of the list: %.1f px\n", frame,
                row_height);
    std::printf("reference: 5,000 bare boxes with text built and laid out in the page: %.1f ms\n",
                bare_boxes_ms(session, kArticles));
    if (row_height <= 0) {
        not_measured("the page", "no row of the list is drawn");
        return;
    }

    open_sections(session, row_height);
    click_articles(session, kSection, kArticles, name_of, frame, 40);
    click_articles(session, kArchiveSection, kArchive, archive_name_of, frame, 40);
    type_in_section(session, kSection, kArticles, "artikel-", frame);
    type_in_section(session, kArchiveSection, kArchive, "arsip-", frame);
}

}  // namespace

int main() {
    // A keystroke or a list of the whole archive may take minutes on a slow
    // machine: the harness's one limit of every wait, unless set already.
    ::setenv("RUVO_TEST_PATIENCE_SECONDS", "300", 0);
    std::printf("-- the page: open a section, open an article and filter, on sections of %d and %d articles\n",
                kArticles, kArchive);
    run();
    return ruvo::bench::exit_status();
}

#else

int main() {
    std::printf("page benchmark: built without the desktop shell; not measured\n");
    return 1;
}

#endif
