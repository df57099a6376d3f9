// The developer tool ruvo-invoke, run as a program: its output and exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "support.hpp"

namespace ruvo {
namespace {

using test::TempDir;

// Result of one tool run; status stays -1 when popen fails or the tool does not exit normally. The
// cases table also uses this type for the expected status and output.
struct ToolRun {
    int status = -1;
    std::string out;
};

// Runs the built tool through the shell with `input` on its standard input.
ToolRun run_tool(const std::string& arguments, const std::string& input = "") {
    // The input is written to a file and redirected with "<", so the tool's standard input is a
    // regular file, not a pipe.
    TempDir dir;
    test::write_file(dir / "in", input);
    // Only the tool path and the input file are quoted here; `arguments` goes to the shell as
    // written, so each test supplies its own quoting (for example "'' '{}'" passes an empty
    // command name).
    const std::string command = std::string("'") + RUVO_INVOKE_PATH + "' " + arguments + " < '" + (dir / "in") + "'";
    ToolRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    // pclose waits for the shell and returns a raw wait status; a run ended by a signal is
    // recorded as -1.
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Adds no escaping, so `text` must not contain a single quote.
std::string shell_quoted(const std::string& text) { return "'" + text + "'"; }

TEST(RuvoInvoke, PrintsTheAnswerAndExitsByItsKind) {
    TempDir dir;
    test::make_dirs(dir / "content/posts");
    test::ScopedEnv xdg("XDG_CONFIG_HOME", (dir / "config").c_str());
    const std::string root = shell_quoted(R"({"path":)" + test::quoted(dir.path()) + "}");
    // Each case pairs the arguments with the expected exit code and standard output: 0 for
    // success, 1 for a command that reports failure, 3 for an unknown command, each answer printed
    // as JSON with a newline.
    const std::pair<std::string, ToolRun> cases[] = {
        {"list_section " + root, {0, "[\"posts\"]\n"}},
        {"muat_konfigurasi", {0, "{\"hugo_root_path\":null}\n"}},
        {"muat_konfigurasi '{}'", {0, "{\"hugo_root_path\":null}\n"}},
        {"list_section", {1, "\"invalid args `path` for command `list_section`: command list_section missing "
                             "required key path\"\n"}},
        {"list_section '{\"path\":\"/nowhere\"}'",
         {1, "\"Gagal Membaca direktori /nowhere/content: No such file or directory (os error 2) \"\n"}},
        {"list_sections '{}'", {3, "\"Command list_sections not found\"\n"}},
        {"'' '{}'", {3, "\"Command  not found\"\n"}},
    };
    for (const auto& [arguments, expected] : cases) {
        const ToolRun run = run_tool(arguments);
        // The arguments are attached to each failure, so the failing case can be identified.
        EXPECT_EQ(run.status, expected.status) << arguments;
        EXPECT_EQ(run.out, expected.out) << arguments;
    }
}

TEST(RuvoInvoke, ADashReadsTheArgumentsFromStandardInput) {
    TempDir dir;
    test::make_dirs(dir / "themes/ananke");
    test::ScopedEnv xdg("XDG_CONFIG_HOME", (dir / "config").c_str());
    // The "-" makes the tool read its arguments from standard input, and this JSON spans several
    // lines.
    ToolRun run = run_tool("list_theme -", "{\n \"path\": " + test::quoted(dir.path()) + "\n}\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "[\"ananke\"]\n");

    run = run_tool("simpan_konfigurasi -", R"({"config":{"hugo_root_path":"/home/user/blog"}})");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "null\n");
    EXPECT_EQ(test::read_file(dir / "config/com.tovarel.ruvo/ruvo-config.json").size(), 41u);
    // A separate process reads back the value saved above through the same XDG_CONFIG_HOME, so the
    // save reached disk.
    run = run_tool("muat_konfigurasi -", "{}");
    EXPECT_EQ(run.out, "{\"hugo_root_path\":\"/home/user/blog\"}\n");
}

// A long article is saved from standard input and read back whole, escapes and
// all; an answer that cannot be written ends the tool with its own code.
TEST(RuvoInvoke, ALongArticleGoesThroughWhole) {
    TempDir dir;
    test::make_dirs(dir / "content/posts");
    std::string body;
    while (body.size() < 300000) body += "Baris \"kutip\" \\ é 😀\tTab\n\n";
    body += "akhir";
    const std::string record =
        R"({"frontMatter":{"title":"Panjang","slug":null,"date":"2024-01-01","draft":false,"author":null,)"
        R"("categories":null,"tags":["a"],"referensi":null,"thumb":null},"konten":)" +
        test::quoted(body) + "}";
    const std::string where = R"({"hugoRootPath":)" + test::quoted(dir.path()) +
                              R"(,"section":"posts","fileName":"a.md")";
    ToolRun run = run_tool("simpan_konten -", where + R"(,"data":)" + record + "}");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "null\n");
    run = run_tool("baca_konten -", where + "}");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, record + "\n");

    // Every write to /dev/full fails, so the tool's streamed answer cannot be written and it must
    // exit with 4; std::system is used so that standard output can be redirected.
    const std::string to_full = std::string("'") + RUVO_INVOKE_PATH + "' baca_konten " + shell_quoted(where + "}") +
                                " > /dev/full";
    const int status = std::system(to_full.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4);
}

}  // namespace
}  // namespace ruvo
