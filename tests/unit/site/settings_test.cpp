// The settings file: where it lives, its two text forms, the strict reader of the
// file, the reader of the `config` argument and the two commands.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "site/settings.hpp"
#include "support.hpp"

namespace ruvo {
namespace {

using test::folder_entries;
using test::invoke;
using test::ScopedEnv;
using test::TempDir;

// Written before a test so it can check afterwards that a rejected or failed save left the file
// byte for byte as it was; it is the indented form with the root /old.
const std::string kOld = "{\n  \"hugo_root_path\": \"/old\"\n}";

// Isolates the settings location in a temporary folder.
struct Location {
    // Declared before xdg so its path exists when xdg is built; members are destroyed in reverse,
    // so the variable is restored before the folder is removed.
    TempDir dir;
    ScopedEnv xdg{"XDG_CONFIG_HOME", dir.path().c_str()};
    // These two mirror the path config_file_path builds under XDG_CONFIG_HOME, as ConfigLocation
    // checks, so tests can place or inspect the folder and file directly.
    std::string folder() const { return dir / "com.tovarel.ruvo"; }
    std::string file() const { return folder() + "/ruvo-config.json"; }
};

// The file form puts the one key on its own line, indented by two blanks, and writes an unset root
// as null. For the empty config that is 1 + 1 + 2 + 16 + 2 + 4 + 1 + 1 = 28 bytes. A 15-byte root
// becomes a 17-byte quoted string in place of the 4 bytes of null, giving 28 - 4 + 17 = 41.
TEST(SettingsFileText, HasTheIndentedFormInBothLengths) {
    EXPECT_EQ(settings_file_text(AppConfig{}), "{\n  \"hugo_root_path\": null\n}");
    EXPECT_EQ(settings_file_text(AppConfig{}).size(), 28u);
    EXPECT_EQ(settings_file_text(AppConfig{"/home/user/blog"}).size(), 41u);
    // An empty root is kept as an empty string and stays distinct from null.
    EXPECT_EQ(settings_file_text(AppConfig{""}), "{\n  \"hugo_root_path\": \"\"\n}");
    // Quote, backslash and line feed get their short escapes, and other control bytes become a u
    // escape with four hex digits, while the slash and non-ASCII bytes are written as they are.
    EXPECT_EQ(settings_file_text(AppConfig{"a\"b\\c\n\x01/é"}), "{\n  \"hugo_root_path\": \"a\\\"b\\\\c\\n\\u0001/é\"\n}");
    // append_json gives the compact form used for command answers, with no blanks or line breaks
    // and the same null for an unset root; it adds to what the string holds, hence the clear
    // between the two checks.
    std::string bridge;
    append_json(bridge, AppConfig{"/home/user/blog"});
    EXPECT_EQ(bridge, R"({"hugo_root_path":"/home/user/blog"})");
    bridge.clear();
    append_json(bridge, AppConfig{});
    EXPECT_EQ(bridge, R"({"hugo_root_path":null})");
}

// One input to parse_settings_file together with its expected outcome.
struct FileCase {
    std::string text;
    std::string message;  // empty: reads
    // Compared only when the text reads; nullopt is expected for a missing or null key.
    std::optional<std::string> root = std::nullopt;
};

// Positions are the 1-based line and column of the last character consumed when the error arose.
// The empty text gives column 0, and null as a whole document is reported at column 4, its last
// letter. In the duplicate-key case the braces are column 1, the first key 2 to 17, the colon 18,
// null 20 to 23, the comma 24 and the second key 26 to 41. The duplicate is reported at column 41,
// the second key's closing quote.
TEST(SettingsFileReader, ReadsAndReportsLikeAStrictJsonReader) {
    // Ten thousand nested brackets under an unknown key must be skipped without a depth failure,
    // and the root after them must still be read.
    const std::string deep = "{\"a\":" + std::string(10000, '[') + std::string(10000, ']') + ",\"hugo_root_path\":\"/d\"}";
    // Keys match exactly, so Hugo_root_path is an unknown key whose integer is ignored. The array
    // form takes the root as its single element, and a second element is reported as trailing
    // characters. A leading byte order mark is refused at column 1. Numbers are described by kind:
    // -0 and 2^64 come out as floating point, and 1e999 as out of range. A text that ends inside a
    // number is an unfinished value where the root is read, but an invalid number where an unknown
    // key's value is skipped.
    const FileCase cases[] = {
        {"{}", ""},
        {"[null]", ""},
        {"[\"/a\"]", "", "/a"},
        {"{\"hugo_root_path\": \"/a\", \"other\": {\"x\": [1, -2.5e3, true, false, null, \"s\\n\", {}]}}", "", "/a"},
        {"\t\r\n {\"hugo_root_path\":\"/x\"}\n\n", "", "/x"},
        {"{\"Hugo_root_path\": 5}", ""},
        {"{\"hugo_root_path\": \"\\u00e9\\ud83d\\ude00\\/\\b\"}", "", "é😀/\b"},
        // Upper-case hex digits, and both cases in one escape.
        {"{\"hugo_root_path\": \"/\\u00C9\\uD83D\\uDE00\\u00Ab\\uFFFD\"}", "", "/É😀«\uFFFD"},
        {"[\"\\u004A\\u004a\\u0046\\uDBFF\\uDFFF\"]", "", "JJF\U0010FFFF"},
        {deep, "", "/d"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n ", "EOF while parsing a value at line 2 column 1"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"{\n  \"hugo_root_path\": null\n}\n}", "trailing characters at line 4 column 1"},
        {"5", "invalid type: integer `5`, expected struct AppConfig at line 1 column 1"},
        {"null", "invalid type: null, expected struct AppConfig at line 1 column 4"},
        {"\"x\"", "invalid type: string \"x\", expected struct AppConfig at line 1 column 3"},
        {"-0.5", "invalid type: floating point `-0.5`, expected struct AppConfig at line 1 column 4"},
        {"{\"hugo_root_path\": 5}", "invalid type: integer `5`, expected a string at line 1 column 20"},
        {"{\n  \"hugo_root_path\": 5\n}", "invalid type: integer `5`, expected a string at line 2 column 21"},
        {"{\"hugo_root_path\": true}", "invalid type: boolean `true`, expected a string at line 1 column 23"},
        {"{\"hugo_root_path\": [\"a\"]}", "invalid type: sequence, expected a string at line 1 column 19"},
        {"{\"hugo_root_path\": {}}", "invalid type: map, expected a string at line 1 column 19"},
        {"{\"hugo_root_path\": -0}", "invalid type: floating point `-0.0`, expected a string at line 1 column 21"},
        {"{\"hugo_root_path\": 18446744073709551616}",
         "invalid type: floating point `1.8446744073709552e19`, expected a string at line 1 column 39"},
        {"{\"hugo_root_path\": 1e999}", "number out of range at line 1 column 24"},
        {"{\"hugo_root_path\": -}", "invalid number at line 1 column 21"},
        {"{\"hugo_root_path\": null, \"hugo_root_path\": \"/a\"}",
         "duplicate field `hugo_root_path` at line 1 column 41"},
        {"{\n  \"hugo_root_path\": null,\n  \"hugo_root_path\": null\n}",
         "duplicate field `hugo_root_path` at line 3 column 18"},
        {"[]", "invalid length 0, expected struct AppConfig with 1 element at line 1 column 2"},
        {"[null, null]", "trailing characters at line 1 column 8"},
        {"[null,]", "trailing comma at line 1 column 7"},
        {"[null , ]", "trailing comma at line 1 column 9"},
        {"[5]", "invalid type: integer `5`, expected a string at line 1 column 2"},
        {"{\"hugo_root_path\": null,}", "trailing comma at line 1 column 25"},
        {"{\"a\": [1,]}", "expected value at line 1 column 10"},
        {"{\"a\": {\"b\": 1,}}", "key must be a string at line 1 column 15"},
        {"{\"hugo_root_path\" null}", "expected `:` at line 1 column 19"},
        {"{\"hugo_root_path\": nul}", "expected ident at line 1 column 23"},
        {"{\"hugo_root_path\": \"a", "EOF while parsing a string at line 1 column 21"},
        {"{\"hugo_root_path\": \"a\\x\"}", "invalid escape at line 1 column 23"},
        {"{\"hugo_root_path\": \"\\ud800\"}", "unexpected end of hex escape at line 1 column 27"},
        {"{\"hugo_root_path\": \"\\udc00\"}", "lone leading surrogate in hex escape at line 1 column 26"},
        {"{\"hugo_root_path\": \"\\uDC00\"}", "lone leading surrogate in hex escape at line 1 column 26"},
        {"{\"hugo_root_path\": \"\\u00G0\"}", "invalid escape at line 1 column 26"},
        {"{\"hugo_root_path\": \"a\tb\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 22"},
        {"{5: 1}", "key must be a string at line 1 column 2"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"{\"a\": 1", "EOF while parsing an object at line 1 column 7"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\": 1 \"b\": 2}", "expected `,` or `}` at line 1 column 9"},
        {"{\"a\": 01}", "invalid number at line 1 column 8"},
        // A text that ends inside a number: a value read has ended, a skipped one is invalid.
        {"{\"hugo_root_path\": -", "EOF while parsing a value at line 1 column 20"},
        {"{\"hugo_root_path\": 1.", "EOF while parsing a value at line 1 column 21"},
        {"{\"hugo_root_path\": 1e", "EOF while parsing a value at line 1 column 21"},
        {"{\"a\": -", "invalid number at line 1 column 7"},
        {"{\"a\": 1.", "invalid number at line 1 column 8"},
        {"{\"a\": 1e", "invalid number at line 1 column 8"},
        {"{\"a\": [1 2]}", "expected `,` or `]` at line 1 column 10"},
    };
    // ASSERT stops at the first failing case; the 80-byte prefix keeps the 20000-bracket text out
    // of the failure output.
    for (const FileCase& c : cases) {
        const Result<AppConfig> read = parse_settings_file(c.text);
        if (c.message.empty()) {
            ASSERT_TRUE(read.ok()) << c.text.substr(0, 80) << " -> " << read.error();
            EXPECT_EQ(read->hugo_root_path, c.root) << c.text.substr(0, 80);
        } else {
            ASSERT_FALSE(read.ok()) << c.text;
            EXPECT_EQ(read.error(), c.message) << c.text;
        }
    }
}

// read_app_config works on an already parsed Json value, so its messages carry no position. It
// takes an object or an array of at most one element and keeps the string exactly as given, blanks
// included.
TEST(ConfigArgument, ReadsObjectsAndArraysOfOne) {
    const std::pair<const char*, std::optional<std::string>> good[] = {
        {"{}", std::nullopt},
        {R"({"hugo_root_path":null})", std::nullopt},
        {R"({"hugo_root_path":"/b","other":[1]})", "/b"},
        {R"({"hugo_root_path":""})", ""},
        {R"([" /b "])", " /b "},
        {"[null]", std::nullopt},
    };
    for (const auto& [json, root] : good) {
        const auto read = read_app_config(Json::parse(json));
        ASSERT_TRUE(read.ok()) << json << ": " << read.error();
        EXPECT_EQ(read->hugo_root_path, root) << json;
    }
    // Unlike the file reader, which reports a second element as trailing characters, this reader
    // reports the array length. In [5,"b"] the type of the first element is reported before the
    // length.
    const std::pair<const char*, const char*> bad[] = {
        {R"({"hugo_root_path":5})", "invalid type: integer `5`, expected a string"},
        {R"({"hugo_root_path":false})", "invalid type: boolean `false`, expected a string"},
        {"[]", "invalid length 0, expected struct AppConfig with 1 element"},
        {R"(["a","b"])", "invalid length 2, expected fewer elements in array"},
        {R"([5,"b"])", "invalid type: integer `5`, expected a string"},
        {"null", "invalid type: null, expected struct AppConfig"},
        {"\"/a\"", "invalid type: string \"/a\", expected struct AppConfig"},
        {"1.5", "invalid type: floating point `1.5`, expected struct AppConfig"},
    };
    for (const auto& [json, reason] : bad) {
        const auto read = read_app_config(Json::parse(json));
        ASSERT_FALSE(read.ok()) << json;
        EXPECT_EQ(read.error(), reason) << json;
    }
}

// XDG_CONFIG_HOME counts only when it is an absolute path; a relative, empty or unset value falls
// back to HOME/.config. Each call makes the settings folder, with any missing parents, but not the
// file.
TEST(ConfigLocation, FollowsXdgThenHome) {
    TempDir dir;
    const std::string home = dir / "home";
    test::make_dirs(home);
    ScopedEnv home_env("HOME", home.c_str());
    struct Case {
        const char* xdg;  // null: unset
        std::string expected_folder;
    };
    const std::string xdg = dir / "x/y";  // parents missing too
    const Case cases[] = {
        {xdg.c_str(), xdg + "/com.tovarel.ruvo"},
        {"relative/config", home + "/.config/com.tovarel.ruvo"},
        {"", home + "/.config/com.tovarel.ruvo"},
        {nullptr, home + "/.config/com.tovarel.ruvo"},
    };
    // Each ScopedEnv restores the outer value at the end of its iteration, so one case cannot leak
    // into the next.
    for (const Case& c : cases) {
        ScopedEnv xdg_env("XDG_CONFIG_HOME", c.xdg);
        const auto path = config_file_path();
        ASSERT_TRUE(path.ok()) << path.error();
        EXPECT_EQ(*path, c.expected_folder + "/ruvo-config.json");
        EXPECT_TRUE(std::filesystem::is_directory(c.expected_folder)) << c.expected_folder;
        EXPECT_FALSE(std::filesystem::exists(*path));
    }
    // The folder is made with 0777 less the file-creation mask.
    struct stat st;
    ASSERT_EQ(::stat((xdg + "/com.tovarel.ruvo").c_str(), &st), 0);
    // umask can only be read by setting it, so it is set to 0 and put back at once; with the
    // common mask 022 the expected mode is 0777 & ~022 = 0755.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 07777, 0777 & ~mask);
}

TEST(ConfigLocation, WithoutHomeThePasswordDatabaseDecides) {
    // Each part runs in a forked child so that the changed ids and environment do not reach the
    // test process.
    if (::geteuid() != 0) GTEST_SKIP() << "needs to change user ids";
    // A user without an entry has no base folder at all.
    const std::string unknown = test::in_bounded_child([] {
        ::unsetenv("HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        // The group is changed first because, once the user id is dropped, the process may no
        // longer change its group.
        if (::setgid(54321) != 0 || ::setuid(54321) != 0) return std::string("<setuid failed>");
        auto path = config_file_path();
        return path.ok() ? *path : path.error();
    });
    EXPECT_EQ(unknown, "Gagal mendapatkan direktori konfigurasi: unknown path");

    // A user with an entry gets its home folder; "nobody" has one it cannot write.
    struct passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
    // getpwnam answers with storage that later lookups may overwrite, so the fields are copied out
    // before the child starts.
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const std::string home = nobody->pw_dir;
    // HOME is set but empty, and per the test name the password entry then supplies the home
    // folder.
    const std::string answer = test::in_bounded_child([&] {
        ::setenv("HOME", "", 1);
        ::unsetenv("XDG_CONFIG_HOME");
        if (::setgid(gid) != 0 || ::setuid(uid) != 0) return std::string("<setuid failed>");
        auto path = config_file_path();
        return path.ok() ? *path : path.error();
    });
    // Only when the folder already exists in that home can the unprivileged user get a path;
    // otherwise making it fails with the folder-creation prefix.
    if (std::filesystem::exists(home + "/.config/com.tovarel.ruvo")) {
        EXPECT_EQ(answer, home + "/.config/com.tovarel.ruvo/ruvo-config.json");
    } else {
        EXPECT_EQ(answer.rfind("Gagal membuat direktori konfigurasi: ", 0), 0u) << answer;
    }
}

// A plain file where a parent folder should be makes folder creation fail with ENOTDIR (os error
// 20). save_config and load_config report the same text, so both resolve the location before
// touching the file.
TEST(ConfigLocation, AFolderThatCannotBeMadeFails) {
    TempDir dir;
    test::write_file(dir / "plain", "x");
    const std::string below = dir / "plain/config";
    ScopedEnv xdg("XDG_CONFIG_HOME", below.c_str());
    EXPECT_EQ(config_file_path().error(), "Gagal membuat direktori konfigurasi: Not a directory (os error 20)");
    EXPECT_EQ(save_config(AppConfig{"/a"}).error(), "Gagal membuat direktori konfigurasi: Not a directory (os error 20)");
    EXPECT_EQ(load_config().error(), "Gagal membuat direktori konfigurasi: Not a directory (os error 20)");
}

TEST(SettingsCommands, FirstRunSaveAndLoad) {
    Location at;
    // On a first run the load command answers a null root and makes the folder, but writes no
    // file.
    auto answer = invoke("muat_konfigurasi");
    EXPECT_EQ(answer.json, R"({"hugo_root_path":null})");
    EXPECT_TRUE(std::filesystem::is_directory(at.folder()));
    EXPECT_FALSE(std::filesystem::exists(at.file()));

    // Unknown keys in the config are dropped; a save answers JSON null and writes the indented
    // file form.
    answer = invoke("simpan_konfigurasi", R"({"config":{"hugo_root_path":"/home/user/blog","extra":{"a":1}}})");
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, "null");
    EXPECT_EQ(test::read_file(at.file()), "{\n  \"hugo_root_path\": \"/home/user/blog\"\n}");
    struct stat st;
    ASSERT_EQ(::stat(at.file().c_str(), &st), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The file is made with 0666 less the mask, which is 0644 with the common 022.
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    EXPECT_EQ(invoke("muat_konfigurasi").json, R"({"hugo_root_path":"/home/user/blog"})");

    EXPECT_EQ(invoke("simpan_konfigurasi", R"({"config":{}})").json, "null");
    // 28 bytes is the length of the null form, so saving an empty object clears the stored root.
    EXPECT_EQ(test::read_file(at.file()).size(), 28u);
    EXPECT_EQ(invoke("muat_konfigurasi").json, R"({"hugo_root_path":null})");

    // The command accepts the one-element array form as well.
    EXPECT_EQ(invoke("simpan_konfigurasi", R"({"config":["/one"]})").json, "null");
    EXPECT_EQ(invoke("muat_konfigurasi").json, R"({"hugo_root_path":"/one"})");
    EXPECT_EQ(folder_entries(at.folder()), std::vector<std::string>{"ruvo-config.json"}) << "a temporary file stayed";
}

// Each rejected argument makes the answer not ok, with the reader's reason behind a prefix naming
// the argument and the command, and the existing file keeps kOld.
TEST(SettingsCommands, ARejectedConfigWritesNothing) {
    Location at;
    test::make_dirs(at.folder());
    test::write_file(at.file(), kOld);
    const std::pair<const char*, const char*> cases[] = {
        {R"({"config":["/a","/b"]})", "invalid length 2, expected fewer elements in array"},
        {R"({"config":{"hugo_root_path":5}})", "invalid type: integer `5`, expected a string"},
        {R"({"config":null})", "invalid type: null, expected struct AppConfig"},
    };
    for (const auto& [arguments, reason] : cases) {
        const auto answer = invoke("simpan_konfigurasi", arguments);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.json,
                  test::quoted(std::string("invalid args `config` for command `simpan_konfigurasi`: ") + reason));
        EXPECT_EQ(test::read_file(at.file()), kOld);
    }
    // A missing config key is reported through the same prefix with its own reason.
    EXPECT_EQ(invoke("simpan_konfigurasi", "{}").json,
              test::quoted("invalid args `config` for command `simpan_konfigurasi`: command simpan_konfigurasi "
                           "missing required key config"));
}

// Each text is written where the load command reads. Parse errors carry the strict reader's
// position behind one prefix, while invalid UTF-8 is reported under another prefix with no
// position, at the reading step.
TEST(SettingsCommands, FilesThatDoNotReadGiveTheirTexts) {
    Location at;
    test::make_dirs(at.folder());
    const std::pair<std::string, std::string> cases[] = {
        {"{}", R"({"hugo_root_path":null})"},
        {"[null]", R"({"hugo_root_path":null})"},
        {"{\"x\": {\"y\": [1]}, \"hugo_root_path\": \"/r\"}", R"({"hugo_root_path":"/r"})"},
        {"\xEF\xBB\xBF{}", test::quoted("Gagal parse file konfigurasi: expected value at line 1 column 1")},
        {"{}x", test::quoted("Gagal parse file konfigurasi: trailing characters at line 1 column 3")},
        {"{\"hugo_root_path\": null, \"hugo_root_path\": null}",
         test::quoted("Gagal parse file konfigurasi: duplicate field `hugo_root_path` at line 1 column 41")},
        {"", test::quoted("Gagal parse file konfigurasi: EOF while parsing a value at line 1 column 0")},
        {"{\"hugo_root_path\": \"\xff\"}",
         test::quoted("Gagal membaca file konfigurasi: stream did not contain valid UTF-8")},
    };
    for (const auto& [text, answer] : cases) {
        test::write_file(at.file(), text);
        EXPECT_EQ(invoke("muat_konfigurasi").json, answer) << text;
    }
}

TEST(SettingsCommands, SomethingElseInThePlaceOfFolderOrFile) {
    {
        // A file in the place of the folder: loading still answers the null config, but saving
        // fails with ENOTDIR and leaves that file untouched.
        Location at;
        test::write_file(at.folder(), "not a folder");
        EXPECT_EQ(invoke("muat_konfigurasi").json, R"({"hugo_root_path":null})");
        EXPECT_EQ(invoke("simpan_konfigurasi", R"({"config":{"hugo_root_path":"/a"}})").json,
                  test::quoted("Gagal menyimpan file konfigurasi: Not a directory (os error 20)"));
        EXPECT_EQ(test::read_file(at.folder()), "not a folder");
    }
    {
        // A folder in the place of the file: both commands fail with EISDIR (os error 21).
        Location at;
        test::make_dirs(at.file());
        EXPECT_EQ(invoke("muat_konfigurasi").json,
                  test::quoted("Gagal membaca file konfigurasi: Is a directory (os error 21)"));
        EXPECT_EQ(invoke("simpan_konfigurasi", R"({"config":{}})").json,
                  test::quoted("Gagal menyimpan file konfigurasi: Is a directory (os error 21)"));
    }
}

TEST(SettingsCommands, AFailedSaveKeepsTheOldFile) {
    Location at;
    test::make_dirs(at.folder());
    test::write_file(at.file(), kOld);
    // The write stops at a size limit halfway through the new text.
    const std::string outcome = test::in_bounded_child([] {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {16, 16};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("<setrlimit failed>");
        const Status saved = save_config(AppConfig{"/a/much/longer/root/than/sixteen/bytes"});
        return saved.ok() ? std::string("saved") : saved.error();
    });
    EXPECT_EQ(outcome, "Gagal menyimpan file konfigurasi: File too large (os error 27)");
    // The old text, and a folder that holds only the settings file, show that the failed write
    // reached neither.
    EXPECT_EQ(test::read_file(at.file()), kOld);
    EXPECT_EQ(folder_entries(at.folder()), std::vector<std::string>{"ruvo-config.json"}) << "a temporary file stayed";
}

// Saving through a symbolic link rewrites the target and keeps the link, and loading reads the new
// text back through it.
TEST(SettingsCommands, ASavedLinkStaysALink) {
    Location at;
    test::make_dirs(at.folder());
    test::write_file(at.dir / "real.json", kOld);
    std::filesystem::create_symlink(at.dir / "real.json", at.file());
    ASSERT_TRUE(save_config(AppConfig{"/new"}).ok());
    EXPECT_TRUE(std::filesystem::is_symlink(at.file()));
    EXPECT_EQ(test::read_file(at.dir / "real.json"), "{\n  \"hugo_root_path\": \"/new\"\n}");
    EXPECT_EQ(load_config()->hugo_root_path, "/new");
}

}  // namespace
}  // namespace ruvo
