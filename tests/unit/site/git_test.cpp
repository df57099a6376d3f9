// Git publishing against the real git, with a local bare repository as the remote.
#include "site/git.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "content/articles.hpp"
#include "content/record.hpp"
#include "support.hpp"
#include "support/file_write.hpp"
#include "support/os_error.hpp"
#include "support/paths.hpp"
#include "support/runner.hpp"

extern char** environ;

namespace ruvo {
namespace {

using test::invoke;
using test::make_dirs;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;

struct Output {
    int status = -1;
    std::string out;
};

// Runs git in `folder` with its standard output captured and its standard error
// dropped; for setting up and inspecting repositories only.
Output git_in(const std::string& folder, std::vector<std::string> arguments) {
    std::vector<std::string> all = {"git", "-C", folder};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int error = ::posix_spawnp(&child, "git", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    Output result;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.out.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipe_fds[0]);
    if (error != 0) return result;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Like git_in, but the set-up step must succeed.
std::string git_ok(const std::string& folder, std::vector<std::string> arguments) {
    Output result = git_in(folder, arguments);
    EXPECT_EQ(result.status, 0) << "git failed in " << folder;
    return result.out;
}

std::string args(std::initializer_list<std::pair<const char*, std::string>> pairs) {
    Json object = Json::object();
    for (const auto& [key, value] : pairs) object[key] = value;
    return object.dump();
}

std::string text_of(const test::Answer& answer) { return Json::parse(answer.json).get<std::string>(); }

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool lexists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The git the runner would start: the first on the search path.
std::string git_on_path() {
    const std::string path = ::getenv("PATH") ? ::getenv("PATH") : "";
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find(':', start), path.size());
        const std::string candidate = path.substr(start, end - start) + "/git";
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

class GitTest : public ::testing::Test {
protected:
    TempDir tmp;
    std::string home = tmp / "home";
    std::string site = tmp / "site";
    std::string remote = tmp / "remote.git";

    // Git must not depend on the machine: its own configuration, identity,
    // language and no helpers that could answer a credential question.
    ScopedEnv env_home{"HOME", home.c_str()};
    ScopedEnv env_xdg{"XDG_CONFIG_HOME", (home + "/.config").c_str()};
    ScopedEnv env_nosystem{"GIT_CONFIG_NOSYSTEM", "1"};
    ScopedEnv env_global{"GIT_CONFIG_GLOBAL", nullptr};
    ScopedEnv env_ceiling{"GIT_CEILING_DIRECTORIES", tmp.path().c_str()};
    ScopedEnv env_dir{"GIT_DIR", nullptr};
    ScopedEnv env_tree{"GIT_WORK_TREE", nullptr};
    ScopedEnv env_index{"GIT_INDEX_FILE", nullptr};
    ScopedEnv env_askpass{"GIT_ASKPASS", nullptr};
    ScopedEnv env_ssh_askpass{"SSH_ASKPASS", nullptr};
    ScopedEnv env_prompt{"GIT_TERMINAL_PROMPT", nullptr};
    ScopedEnv env_lang{"LC_ALL", "C"};
    ScopedEnv env_lang2{"LANGUAGE", nullptr};
    // No ssh command of the machine's own, and no proxy between git and the
    // test's own listeners.
    ScopedEnv env_ssh_command{"GIT_SSH_COMMAND", nullptr};
    ScopedEnv env_ssh{"GIT_SSH", nullptr};
    ScopedEnv env_ssh_variant{"GIT_SSH_VARIANT", nullptr};
    ScopedEnv env_proxy{"http_proxy", nullptr};
    ScopedEnv env_proxy2{"HTTP_PROXY", nullptr};
    ScopedEnv env_proxy3{"https_proxy", nullptr};
    ScopedEnv env_proxy4{"HTTPS_PROXY", nullptr};
    ScopedEnv env_proxy5{"all_proxy", nullptr};
    ScopedEnv env_proxy6{"ALL_PROXY", nullptr};

    void SetUp() override {
        make_dirs(home);
        write_config("");
        make_dirs(site + "/content/posts");
        write_file(site + "/config.toml", "title = \"Situs\"\n");
        write_file(site + "/content/posts/halo.md", "---\ntitle: Halo\n---\nIsi\n");
        git_ok(tmp.path(), {"init", "--quiet", "--bare", remote});
    }

    void write_config(const std::string& extra) {
        write_file(home + "/.gitconfig",
                   "[user]\n\tname = Penulis Uji\n\temail = penulis@example.com\n"
                   "[init]\n\tdefaultBranch = master\n" +
                       extra);
    }

    // A template whose pre-push hook runs `script` and then fails the push.
    void use_pre_push_hook(const std::string& script) {
        const std::string templates = tmp / "templates";
        make_dirs(templates + "/hooks");
        const std::string hook = templates + "/hooks/pre-push";
        write_file(hook, "#!/bin/sh\n" + script + "\nexit 1\n");
        ::chmod(hook.c_str(), 0755);
        write_config("[init]\n\ttemplateDir = " + templates + "\n");
    }

    test::Answer init(const std::string& message = "Pertama", const std::string& branch = "master",
                      const std::string& url = "") {
        return invoke("git_init", args({{"hugoRootPath", site},
                                        {"message", message},
                                        {"branch", branch},
                                        {"remoteUrl", url.empty() ? remote : url}}));
    }

    void init_ok() {
        const test::Answer answer = init();
        ASSERT_TRUE(answer.ok) << answer.json;
    }

    // A repository of the site with one commit, whose branch pushes to `url`.
    void repository_pushing_to(const std::string& url) {
        git_ok(tmp.path(), {"init", "--quiet", site});
        git_ok(site, {"add", "."});
        git_ok(site, {"commit", "--quiet", "-m", "awal"});
        git_ok(site, {"remote", "add", "origin", url});
        git_ok(site, {"config", "branch.master.remote", "origin"});
        git_ok(site, {"config", "branch.master.merge", "refs/heads/master"});
    }

    // A stand-in git first on the search path: it runs the shell lines `first`,
    // then hands the call on to the real git. Answers that search path.
    std::string stand_in_git(const std::string& first) {
        const std::string real_git = git_on_path();
        EXPECT_FALSE(real_git.empty());
        const std::string bin = tmp / "bin";
        make_dirs(bin);
        write_file(bin + "/git", "#!/bin/sh\n" + first + "exec '" + real_git + "' \"$@\"\n");
        ::chmod((bin + "/git").c_str(), 0755);
        return bin + ":" + ::getenv("PATH");
    }

    std::string remote_head_message() { return git_ok(remote, {"log", "-1", "--format=%B", "master"}); }
    std::string remote_head_files() { return git_ok(remote, {"show", "--name-only", "--format=", "master"}); }
};

// ---- check_git ----

TEST_F(GitTest, CheckGitTellsWhetherTheRootHoldsARepositoryFolder) {
    const std::string folder_root = tmp / "with-folder";
    make_dirs(folder_root + "/.git");
    const std::string file_root = tmp / "with-file";
    make_dirs(file_root);
    write_file(file_root + "/.git", "gitdir: elsewhere\n");
    const std::string link_root = tmp / "with-link";
    make_dirs(link_root);
    make_dirs(tmp / "real-git");
    ASSERT_EQ(::symlink((tmp / "real-git").c_str(), (link_root + "/.git").c_str()), 0);
    const std::string dangling_root = tmp / "with-dangling";
    make_dirs(dangling_root);
    ASSERT_EQ(::symlink((tmp / "gone").c_str(), (dangling_root + "/.git").c_str()), 0);
    const std::string file_as_root = tmp / "plain-file";
    write_file(file_as_root, "x");

    struct Case {
        std::string name;
        std::string root;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"a .git folder", folder_root, true},
        {"a link .git to a folder", link_root, true},
        {"a .git file", file_root, false},
        {"a dangling link .git", dangling_root, false},
        {"no .git", site, false},
        {"a root that does not exist", tmp / "missing", false},
        {"a root that is a file", file_as_root, false},
        {"an empty root", "", false},
        {"a root holding NUL", std::string("a\0b", 3), false},
    };
    for (const Case& c : cases) {
        const test::Answer answer = invoke("check_git", args({{"hugoRootPath", c.root}}));
        EXPECT_TRUE(answer.handled) << c.name;
        EXPECT_TRUE(answer.ok) << c.name;
        EXPECT_EQ(answer.json, c.expected ? "true" : "false") << c.name;
    }
}

// ---- git_status ----

TEST_F(GitTest, StatusAnswersGitsOutputAndOneLineFeed) {
    init_ok();
    write_file(site + "/content/posts/baru.md", "baru\n");
    const std::string expected = git_ok(site, {"status"}) + "\n" + "\n";
    const test::Answer answer = invoke("git_status", args({{"hugoRootPath", site}}));
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(text_of(answer), expected);
    EXPECT_TRUE(contains(expected, "content/posts/baru.md"));
}

TEST_F(GitTest, StatusFailuresCarryTheLabel) {
    const test::Answer outside = invoke("git_status", args({{"hugoRootPath", site}}));
    EXPECT_FALSE(outside.ok);
    EXPECT_TRUE(starts_with(text_of(outside),
                            "[git status]: Command 'git' : exit status: 128\nStderr: fatal: not a git repository"))
        << text_of(outside);

    const test::Answer missing = invoke("git_status", args({{"hugoRootPath", tmp / "missing"}}));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(text_of(missing), "[git status]: Fail run command 'git': " + os_error_text(ENOENT));
}

TEST_F(GitTest, StatusWithoutGitOnTheSearchPath) {
    const std::string empty_bin = tmp / "bin";
    make_dirs(empty_bin);
    ScopedEnv path("PATH", empty_bin.c_str());
    const test::Answer answer = invoke("git_status", args({{"hugoRootPath", site}}));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(text_of(answer), "[git status]: Fail run command 'git': " + os_error_text(ENOENT));
}

// ---- git_init ----

TEST_F(GitTest, InitCreatesCommitsAddsOriginAndPushesTheBranch) {
    const test::Answer answer = init("Situs pertama");
    ASSERT_TRUE(answer.ok) << answer.json;
    const std::string log = text_of(answer);
    // init output, then staging that prints nothing, then the commit.
    EXPECT_TRUE(starts_with(log, "Initialized empty Git repository in " + site + "/.git/\n\n\n" + "\n\n" +
                                     "[master (root-commit) "))
        << log;
    EXPECT_TRUE(contains(log, "Situs pertama"));
    EXPECT_TRUE(contains(log, "branch 'master' set up to track 'origin/master'."));
    EXPECT_TRUE(ends_with(log, "master -> master\n\n")) << log;
    EXPECT_FALSE(contains(log, "Info Commit"));

    EXPECT_EQ(remote_head_message(), "Situs pertama\n\n");
    EXPECT_EQ(git_ok(site, {"rev-parse", "--abbrev-ref", "master@{upstream}"}), "origin/master\n");
    EXPECT_EQ(invoke("check_git", args({{"hugoRootPath", site}})).json, "true");
}

// A stock git, configured with nothing but the committer's identity, makes
// its own default branch; the first commit must still be on the pushed branch.
TEST_F(GitTest, InitCommitsOnThePushedBranchWhateverGitsOwnDefault) {
    const std::string global = tmp / "identity-only.gitconfig";
    write_file(global, "[user]\n\tname = Penulis Uji\n\temail = penulis@example.com\n");
    ScopedEnv only_identity{"GIT_CONFIG_GLOBAL", global.c_str()};
    ASSERT_EQ(git_in(tmp.path(), {"config", "--global", "--get", "init.defaultBranch"}).status, 1);

    for (const std::string branch : {"main", "rilis/v1"}) {
        SCOPED_TRACE(branch);
        std::filesystem::remove_all(site + "/.git");
        const test::Answer answer = init("Pertama", branch);
        ASSERT_TRUE(answer.ok) << answer.json;
        const std::string log = text_of(answer);
        EXPECT_TRUE(contains(log, "[" + branch + " (root-commit) ")) << log;
        EXPECT_TRUE(ends_with(log, branch + " -> " + branch + "\n\n")) << log;
        EXPECT_EQ(git_ok(site, {"symbolic-ref", "HEAD"}), "refs/heads/" + branch + "\n");
        EXPECT_EQ(git_ok(site, {"rev-parse", "--abbrev-ref", branch + "@{upstream}"}), "origin/" + branch + "\n");
        EXPECT_EQ(git_ok(remote, {"log", "-1", "--format=%s", branch}), "Pertama\n");
    }
    // Only the pushed branches reached the remote; git's own default never did.
    EXPECT_EQ(git_ok(remote, {"for-each-ref", "--format=%(refname)"}), "refs/heads/main\nrefs/heads/rilis/v1\n");
}

TEST_F(GitTest, InitWithABranchGitRefusesFailsAtTheFirstStep) {
    const std::string global = tmp / "identity-only.gitconfig";
    write_file(global, "[user]\n\tname = Penulis Uji\n\temail = penulis@example.com\n");
    ScopedEnv only_identity{"GIT_CONFIG_GLOBAL", global.c_str()};
    for (const std::string branch : {"a..b", "bad name", "ujung/", ""}) {
        SCOPED_TRACE(branch);
        std::filesystem::remove_all(site + "/.git");
        const test::Answer answer = init("Pertama", branch);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(text_of(answer), "[git init]: Command 'git' : exit status: 128\nStderr: fatal: invalid initial "
                                   "branch name: '" +
                                       branch + "'\n");
        EXPECT_EQ(git_ok(remote, {"for-each-ref"}), "");
    }
}

TEST_F(GitTest, InitNeverTouchesARepositoryThatIsAlreadyThere) {
    struct Case {
        std::string name;
        void (*make)(const std::string& git_dir, const std::string& tmp);
    };
    const std::vector<Case> cases = {
        {"a folder",
         [](const std::string& git_dir, const std::string&) {
             make_dirs(git_dir);
             write_file(git_dir + "/penanda", "milik pengguna");
         }},
        {"a file", [](const std::string& git_dir, const std::string&) { write_file(git_dir, "gitdir: ../x\n"); }},
        {"a dangling link",
         [](const std::string& git_dir, const std::string& tmp) {
             ASSERT_EQ(::symlink((tmp + "/nowhere").c_str(), git_dir.c_str()), 0);
         }},
    };
    for (const Case& c : cases) {
        const std::string git_dir = site + "/.git";
        std::filesystem::remove_all(git_dir);
        c.make(git_dir, tmp.path());
        const test::Answer answer = init();
        EXPECT_FALSE(answer.ok) << c.name;
        EXPECT_EQ(text_of(answer), "Gagal inisialisasi: folder .git sudah ada di " + site + ".") << c.name;
        EXPECT_TRUE(lexists(git_dir)) << c.name;
        EXPECT_FALSE(lexists(git_dir + "/HEAD")) << c.name << ": git ran";
        EXPECT_EQ(git_ok(remote, {"for-each-ref"}), "") << c.name;
    }
}

TEST_F(GitTest, InitWithNothingToCommitAndAFailedPushRollsBack) {
    const std::string empty_site = tmp / "kosong";
    make_dirs(empty_site);
    const test::Answer answer = invoke(
        "git_init",
        args({{"hugoRootPath", empty_site}, {"message", "m"}, {"branch", "master"}, {"remoteUrl", remote}}));
    EXPECT_FALSE(answer.ok);
    const std::string text = text_of(answer);
    EXPECT_EQ(text, "Gagal set remote URL: [git push origin]: Command 'git' : exit status: 1\nStderr: "
                    "error: src refspec master does not match any\n"
                    "error: failed to push some refs to '" +
                        remote + "'\n. Inisialisasi dibatalkan dan folder .git dihapus."
                    "\nCommit sebelumnya gagal: [git commit]: Command 'git' : exit status: 1\nStderr: ");
    EXPECT_FALSE(lexists(empty_site + "/.git"));
}

TEST_F(GitTest, InitStopsAtAnExistingOriginAndRemovesNothing) {
    // A template that gives every new repository a remote "origin" already.
    const std::string templates = tmp / "templates";
    make_dirs(templates);
    write_file(templates + "/config", "[remote \"origin\"]\n\turl = " + tmp / "other.git" + "\n");
    write_config("[init]\n\ttemplateDir = " + templates + "\n");
    const test::Answer answer = init("Awal");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(text_of(answer),
              "[git add remote]: Command 'git' : exit status: 3\nStderr: error: remote origin already exists.\n");
    EXPECT_TRUE(std::filesystem::is_directory(site + "/.git"));
    EXPECT_EQ(git_ok(site, {"log", "-1", "--format=%s"}), "Awal\n");
    EXPECT_EQ(git_ok(remote, {"for-each-ref"}), "");
}

// A first push that a bound ends after the remote took the commit (a deploy
// hook that hangs) keeps the repository, following the remote's branch; a push
// the remote refused, or one cut off before the remote took anything, is
// rolled back.
TEST_F(GitTest, InitKeepsTheRepositoryOnlyWhenTheRemoteTookTheCommit) {
    // The overall bound stays far beyond the silence: only silence can end these.
    ScopedRunBounds shortened({std::chrono::seconds(90), std::chrono::seconds(1)});
    const std::string push_failed = "[git push origin]: Command 'git' : ";
    const std::string silenced = push_failed + "dihentikan, tidak ada kabar selama 1 detik\nStderr: ";
    struct Case {
        const char* hook;    // the remote's hook that acts
        const char* script;  // what it runs
        std::string failure;  // how the push's failure begins
        bool kept;
    };
    const std::vector<Case> cases = {
        {"post-receive", "sleep 10", silenced, true},
        {"pre-receive", "echo ditolak >&2\nexit 1", push_failed + "exit status: 1\nStderr: ", false},
        {"pre-receive", "sleep 10", silenced, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hook) + ": " + c.script);
        std::filesystem::remove_all(site + "/.git");
        std::filesystem::remove_all(remote);
        git_ok(tmp.path(), {"init", "--quiet", "--bare", remote});
        const std::string hook = remote + "/hooks/" + c.hook;
        write_file(hook, "#!/bin/sh\n" + std::string(c.script) + "\n");
        ::chmod(hook.c_str(), 0755);

        const test::Answer answer = init("Pertama");
        const std::string text = text_of(answer);
        EXPECT_EQ(answer.ok, c.kept) << text;
        EXPECT_EQ(lexists(site + "/.git"), c.kept);
        if (!c.kept) {
            EXPECT_TRUE(starts_with(text, "Gagal set remote URL: " + c.failure)) << text;
            EXPECT_TRUE(ends_with(text, ". Inisialisasi dibatalkan dan folder .git dihapus.")) << text;
            EXPECT_EQ(git_ok(remote, {"for-each-ref"}), "");
            continue;
        }
        const std::string commit = git_ok(site, {"rev-parse", "HEAD"}).substr(0, 40);
        EXPECT_EQ(git_ok(remote, {"rev-parse", "master"}).substr(0, 40), commit);
        EXPECT_TRUE(contains(text, "Remote sudah menyimpan commit " + commit +
                                       " di branch master, tetapi push belum selesai tepat waktu: " + c.failure))
            << text;
        EXPECT_TRUE(contains(text, ". Folder .git tetap disimpan.\n")) << text;
        // The kept repository pushes on from where the remote stands.
        EXPECT_EQ(git_ok(site, {"rev-parse", "--abbrev-ref", "master@{upstream}"}), "origin/master\n");
        std::filesystem::remove(hook);
        write_file(site + "/content/posts/halo.md", "lanjut\n");
        const test::Answer next = invoke("git_push_all", args({{"hugoRootPath", site}, {"message", "Lanjut"}}));
        EXPECT_TRUE(next.ok) << next.json;
        EXPECT_EQ(git_ok(remote, {"log", "--format=%s", "master"}), "Lanjut\nPertama\n");
    }
}

TEST_F(GitTest, InitRollBackWhenTheRepositoryCannotBeRemoved) {
    // The hook turns ".git" into a plain file before failing the push.
    use_pre_push_hook("mv .git ../moved-git && printf 'gitdir: ../moved-git\\n' > .git");
    const test::Answer answer = init();
    EXPECT_FALSE(answer.ok);
    const std::string text = text_of(answer);
    EXPECT_TRUE(starts_with(text, "Gagal set remote: [git push origin]: Command 'git' : exit status: 1\nStderr: "))
        << text;
    EXPECT_TRUE(ends_with(text, ". Gagal juga saat menghapus .git: " + os_error_text(ENOTDIR))) << text;
    EXPECT_FALSE(contains(text, "Initialized empty Git repository"));
    EXPECT_TRUE(std::filesystem::is_regular_file(site + "/.git"));
}

TEST_F(GitTest, InitRollBackRemovesALinkAndNeverFollowsIt) {
    use_pre_push_hook("mv .git ../real-git && ln -s ../real-git .git");
    const test::Answer answer = init();
    EXPECT_FALSE(answer.ok);
    const std::string text = text_of(answer);
    EXPECT_TRUE(starts_with(text, "Gagal set remote URL: [git push origin]: Command 'git' : exit status: 1\n"))
        << text;
    EXPECT_TRUE(ends_with(text, ". Inisialisasi dibatalkan dan folder .git dihapus.")) << text;
    EXPECT_FALSE(lexists(site + "/.git"));
    EXPECT_TRUE(std::filesystem::is_regular_file(tmp / "real-git/HEAD"));
}

TEST_F(GitTest, InitRollBackLeavesWhatLinksInsideTheRepositoryPointTo) {
    const std::string outside = tmp / "luar";
    make_dirs(outside);
    write_file(outside + "/penting.txt", "jangan dihapus");
    use_pre_push_hook("ln -s " + outside + " .git/tautan && ln -s " + outside + "/penting.txt .git/objects/berkas");
    const test::Answer answer = init();
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(ends_with(text_of(answer), ". Inisialisasi dibatalkan dan folder .git dihapus.")) << answer.json;
    EXPECT_FALSE(lexists(site + "/.git"));
    EXPECT_EQ(read_file(outside + "/penting.txt"), "jangan dihapus");
    EXPECT_TRUE(std::filesystem::is_regular_file(site + "/config.toml"));
}

TEST_F(GitTest, InitRollBackWithADanglingLinkRemovesNothing) {
    use_pre_push_hook("mv .git ../gone-git && rm -rf ../gone-git && ln -s ../gone-git .git");
    const test::Answer answer = init();
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(ends_with(text_of(answer), ". Inisialisasi dibatalkan dan folder .git dihapus.")) << answer.json;
    EXPECT_TRUE(lexists(site + "/.git"));
}

// Runs one command through the real handler in a child process that, when the
// tests run as root, drops to an ordinary user first: only then do permissions
// stop a removal.
// Answers nothing when the child cannot become that user or start the handler.
std::optional<test::Answer> invoke_unprivileged(const std::string& folder_to_hand_over, const std::string& command,
                                                const std::string& arguments) {
    constexpr uid_t kNobody = 65534;
    const bool as_root = ::geteuid() == 0;
    if (as_root) {
        ::chmod(folder_to_hand_over.c_str(), 0755);
        std::error_code ignored;
        ::lchown(folder_to_hand_over.c_str(), kNobody, kNobody);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_to_hand_over, ignored)) {
            ::lchown(entry.path().c_str(), kNobody, kNobody);
        }
    }
    int out_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::nullopt;
    std::string program = RUVO_INVOKE_PATH, name = command, json = arguments;
    char* argv[] = {program.data(), name.data(), json.data(), nullptr};
    const pid_t child = ::fork();
    if (child == 0) {
        if (as_root && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                        ::setresuid(kNobody, kNobody, kNobody) != 0)) {
            ::_exit(126);
        }
        ::dup2(out_pipe[1], 1);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    test::Answer answer;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(out_pipe[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        answer.json.append(buffer, static_cast<size_t>(n));
    }
    ::close(out_pipe[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Only a child that could not become the user or start the handler is "not
    // run here"; a handler that crashed or ended otherwise is a failure.
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127)) return std::nullopt;
    if (WIFSIGNALED(status)) {
        ADD_FAILURE() << "the handler ended by signal " << WTERMSIG(status) << ": " << ::strsignal(WTERMSIG(status));
    } else if (WEXITSTATUS(status) > 1) {
        ADD_FAILURE() << "the handler exited with status " << WEXITSTATUS(status);
    }
    answer.handled = true;
    answer.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    while (!answer.json.empty() && answer.json.back() == '\n') answer.json.pop_back();
    return answer;
}

TEST_F(GitTest, InitRollBackThatFailsPartWayNamesTheError) {
    use_pre_push_hook("chmod 0555 .git/objects");
    const std::optional<test::Answer> run = invoke_unprivileged(
        tmp.path(), "git_init",
        args({{"hugoRootPath", site}, {"message", "Pertama"}, {"branch", "master"}, {"remoteUrl", remote}}));
    if (!run) GTEST_SKIP() << "the handler could not be run as an ordinary user here";
    const test::Answer& answer = *run;
    EXPECT_FALSE(answer.ok);
    const std::string text = text_of(answer);
    EXPECT_TRUE(starts_with(text, "Gagal set remote: [git push origin]: Command 'git' : exit status: 1\nStderr: "))
        << text;
    EXPECT_TRUE(ends_with(text, ". Gagal juga saat menghapus .git: " + os_error_text(EACCES))) << text;
    // What the removal had not reached yet stays.
    EXPECT_TRUE(lexists(site + "/.git/objects"));
}

TEST_F(GitTest, InitPassesABranchThatLooksLikeAnOptionAsABranch) {
    // The remote already has history that a forced push would overwrite.
    const std::string other = tmp / "other";
    git_ok(tmp.path(), {"clone", "--quiet", remote, other});
    write_file(other + "/lain.txt", "lain\n");
    git_ok(other, {"add", "lain.txt"});
    git_ok(other, {"commit", "--quiet", "-m", "Sejarah lain"});
    git_ok(other, {"push", "--quiet", "origin", "master"});

    // Git takes "--force" as a branch name: the first commit goes onto a branch
    // of that name, which the first push sends beside the remote's own history.
    const test::Answer answer = init("Pertama", "--force");
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_TRUE(contains(text_of(answer), "--force -> --force")) << text_of(answer);
    EXPECT_EQ(git_ok(remote, {"log", "-1", "--format=%s", "refs/heads/--force"}), "Pertama\n");
    EXPECT_EQ(remote_head_message(), "Sejarah lain\n\n");
}

TEST_F(GitTest, InitPassesARemoteAddressThatLooksLikeAnOptionAsTheAddress) {
    const test::Answer answer = init("Pertama", "master", "--mirror=fetch");
    EXPECT_FALSE(answer.ok);
    const std::string text = text_of(answer);
    // The address was stored and used; as an option the add-remote step would have failed.
    EXPECT_TRUE(starts_with(text, "Gagal set remote URL: [git push origin]: ")) << text;
    EXPECT_TRUE(contains(text, "'--mirror=fetch'")) << text;
}

TEST_F(GitTest, InitRefusesMissingArgumentsBeforeAnyStep) {
    const test::Answer answer =
        invoke("git_init", args({{"hugoRootPath", site}, {"message", "m"}, {"remoteUrl", remote}}));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(text_of(answer),
              "invalid args `branch` for command `git_init`: command git_init missing required key branch");
    EXPECT_FALSE(lexists(site + "/.git"));
}

// ---- git_push_file_md and git_push_all ----

TEST_F(GitTest, PushOneArticleStagesOnlyThatArticle) {
    init_ok();
    write_file(site + "/content/posts/baru.md", "---\ntitle: Baru\n---\n");
    write_file(site + "/config.toml", "title = \"Berubah\"\n");
    const test::Answer answer = invoke("git_push_file_md", args({{"hugoRootPath", site},
                                                                 {"section", "posts"},
                                                                 {"fileName", "baru.md"},
                                                                 {"message", "Tambah artikel"}}));
    ASSERT_TRUE(answer.ok) << answer.json;
    const std::string log = text_of(answer);
    EXPECT_TRUE(starts_with(log, "\n\n[master ")) << log;
    EXPECT_TRUE(contains(log, "Tambah artikel"));
    EXPECT_TRUE(ends_with(log, "master -> master\n\n")) << log;
    EXPECT_EQ(remote_head_files(), "content/posts/baru.md\n");
    EXPECT_EQ(git_ok(site, {"status", "--porcelain"}), " M config.toml\n");
}

TEST_F(GitTest, ArticlePathIsBuiltFromContentSectionAndFileName) {
    init_ok();
    struct Case {
        std::string section;
        std::string file_name;
        std::string file_on_disk;  // relative to the site
        std::string staged;
    };
    // The path rule itself is ArticlePath's; here, that the push stages what it
    // names, and that Git refuses a path it leads out of the repository.
    const std::vector<Case> cases = {
        {"posts", "a.md", "content/posts/a.md", "content/posts/a.md"},
        {"/posts", "d.md", "", ""},
    };
    for (const Case& c : cases) {
        if (!c.file_on_disk.empty()) write_file(site + "/" + c.file_on_disk, "isi " + c.file_name + "\n");
        const test::Answer answer = invoke("git_push_file_md", args({{"hugoRootPath", site},
                                                                     {"section", c.section},
                                                                     {"fileName", c.file_name},
                                                                     {"message", "m " + c.file_name}}));
        if (c.staged.empty()) {
            EXPECT_FALSE(answer.ok) << c.section;
            EXPECT_TRUE(starts_with(text_of(answer), "[git add]: Command 'git' : exit status: 128\nStderr: fatal: "))
                << answer.json;
            EXPECT_TRUE(contains(text_of(answer), "'/posts")) << answer.json;
            continue;
        }
        ASSERT_TRUE(answer.ok) << c.section << " " << c.file_name << ": " << answer.json;
        EXPECT_EQ(remote_head_files(), c.staged + "\n") << c.section << " " << c.file_name;
    }
}

TEST_F(GitTest, PushOneArticleThatIsMissingStopsAtStaging) {
    init_ok();
    const std::string head = git_ok(site, {"rev-parse", "HEAD"});
    const test::Answer answer = invoke("git_push_file_md", args({{"hugoRootPath", site},
                                                                 {"section", "posts"},
                                                                 {"fileName", "tidak-ada.md"},
                                                                 {"message", "m"}}));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(text_of(answer), "[git add]: Command 'git' : exit status: 128\nStderr: fatal: pathspec "
                               "'content/posts/tidak-ada.md' did not match any files\n");
    EXPECT_EQ(git_ok(site, {"rev-parse", "HEAD"}), head);
}

TEST_F(GitTest, PushAllStagesEverything) {
    init_ok();
    write_file(site + "/content/posts/baru.md", "baru\n");
    write_file(site + "/config.toml", "title = \"Berubah\"\n");
    const test::Answer answer = invoke("git_push_all", args({{"hugoRootPath", site}, {"message", "Semua"}}));
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_TRUE(starts_with(text_of(answer), "\n\n[master ")) << answer.json;
    EXPECT_EQ(remote_head_files(), "config.toml\ncontent/posts/baru.md\n");
    EXPECT_EQ(remote_head_message(), "Semua\n\n");
}

// The names in the remote's tree at its branch, one a line.
std::string pushed_tree(const std::string& remote) {
    return git_ok(remote, {"ls-tree", "-r", "--name-only", "master"});
}

// A save's arguments for `file` in the section "posts" with `body` as its text.
std::string save_args(const std::string& site, const std::string& file, const std::string& body) {
    Json object = {{"hugoRootPath", site}, {"section", "posts"}, {"fileName", file}};
    object["data"] = Json{{"frontMatter", {{"title", "Halo"}, {"date", "2024-01-01"}, {"draft", false}}},
                          {"konten", body}};
    return object.dump();
}

// The save of simpan_konten with save_args, whose replace takes the ways of `trial`.
void save_through(const std::string& site, const std::string& file, const std::string& body,
                  const ReplaceTrial& trial) {
    Json object = Json::parse(save_args(site, file, body));
    Result<KontenMarkdown> data = take_konten_markdown(std::move(object["data"]));
    if (data) (void)save_article(site, "posts", file, std::move(*data), trial);
}

// A save, in a child, whose file system has no unnamed files and which stops
// with its temporary written whole, just before the rename, as long as it lives.
struct PausedSave {
    pid_t pid = -1;
    std::string temporary;
};
PausedSave start_paused_save(const std::string& site, const std::string& body) {
    int told[2], never[2];
    if (::pipe2(told, O_CLOEXEC) != 0 || ::pipe2(never, O_CLOEXEC) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(told[0]);
        ::close(never[1]);
        ::alarm(120);  // ends it should the test never do so
        ReplaceTrial trial;
        trial.without_unnamed_files = true;
        trial.before_rename = [&](const std::string& temporary) {
            (void)!::write(told[1], temporary.data(), temporary.size());
            ::close(told[1]);
            char byte;
            while (::read(never[0], &byte, 1) < 0 && errno == EINTR) {
            }
            return success();
        };
        save_through(site, "halo.md", body, trial);
        ::_exit(0);
    }
    ::close(told[1]);
    ::close(never[0]);
    PausedSave save{child, ""};
    char buffer[4096];
    struct pollfd ready = {told[0], POLLIN, 0};
    while (::poll(&ready, 1, 30000) > 0) {
        const ssize_t n = ::read(told[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        save.temporary.append(buffer, static_cast<size_t>(n));
    }
    ::close(told[0]);
    return save;
}

// Where the file system has no unnamed files, a killed save leaves its named
// temporary beside the article. The next save of that article removes it, but
// never the one a save in another copy of the program is still writing, nor a
// writer's file under such a name; and the stage-everything step of push-all
// stages none of them, nor what earlier versions of the program left.
TEST_F(GitTest, TemporariesOfKilledSavesAreRemovedAndNeverPushed) {
    init_ok();
    const std::string posts = site + "/content/posts";
    write_file(posts + "/.halo.md.ruvo-AbC123", "earlier version\n");
    write_file(posts + "/.ruvo-catatan.tmp", "the writer's own\n");
    // The writer's, under the first name a save of halo.md would take.
    const std::string writers = temporary_name("halo.md", 0);
    write_file(posts + "/" + writers, "the writer's too\n");
    const std::string body(100000, 'n');

    // A save still writing, in another copy of the program.
    const PausedSave running = start_paused_save(site, body);
    ASSERT_GT(running.pid, 0);
    ASSERT_FALSE(running.temporary.empty()) << "the paused save never reached its rename";
    const std::string running_name = running.temporary.substr(running.temporary.rfind('/') + 1);
    EXPECT_EQ(running_name, temporary_name("halo.md", 1));
    // Whole and full size, as a killed save leaves it.
    EXPECT_TRUE(ends_with(read_file(running.temporary), "\n" + body));

    // A save killed part-way while it writes, by the file size limit.
    const pid_t killed = ::fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        ::prctl(PR_SET_DUMPABLE, 0);
        struct rlimit no_core = {0, 0}, bound = {4096, 4096};
        ::setrlimit(RLIMIT_CORE, &no_core);
        ::setrlimit(RLIMIT_FSIZE, &bound);
        ReplaceTrial trial;
        trial.without_unnamed_files = true;
        save_through(site, "halo.md", body, trial);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    const std::string killed_name = temporary_name("halo.md", 2);
    std::vector<std::string> all = {".halo.md.ruvo-AbC123", ".ruvo-catatan.tmp", writers, running_name, killed_name,
                                    "halo.md"};
    std::sort(all.begin(), all.end());
    EXPECT_EQ(test::folder_entries(posts), all);

    const auto push_all = [&](const std::string& message) {
        const test::Answer answer = invoke("git_push_all", args({{"hugoRootPath", site}, {"message", message}}));
        EXPECT_TRUE(answer.ok) << answer.json;
    };
    push_all("Selagi menyimpan");
    EXPECT_EQ(pushed_tree(remote), "config.toml\ncontent/posts/.ruvo-catatan.tmp\ncontent/posts/halo.md\n");

    // A save of another article leaves them all; the next save of halo.md
    // removes the killed save's temporary only.
    const auto without = [](std::vector<std::string> names, const std::string& gone) {
        names.erase(std::find(names.begin(), names.end(), gone));
        return names;
    };
    ASSERT_TRUE(invoke("simpan_konten", save_args(site, "lain.md", "lain")).ok);
    all.insert(std::upper_bound(all.begin(), all.end(), std::string("lain.md")), "lain.md");
    EXPECT_EQ(test::folder_entries(posts), all);
    ASSERT_TRUE(invoke("simpan_konten", save_args(site, "halo.md", "tengah")).ok);
    all = without(all, killed_name);
    EXPECT_EQ(test::folder_entries(posts), all);

    // Killed in its turn, before the rename: the next save removes that one too.
    ASSERT_EQ(::kill(running.pid, SIGKILL), 0);
    ASSERT_EQ(::waitpid(running.pid, &status, 0), running.pid);
    EXPECT_TRUE(path_exists(running.temporary));
    ASSERT_TRUE(invoke("simpan_konten", save_args(site, "halo.md", "akhir")).ok);
    all = without(all, running_name);
    EXPECT_EQ(test::folder_entries(posts), all);
    EXPECT_EQ(read_file(posts + "/" + writers), "the writer's too\n");
    push_all("Sesudahnya");
    EXPECT_EQ(pushed_tree(remote), "config.toml\ncontent/posts/.ruvo-catatan.tmp\ncontent/posts/halo.md\n"
                                   "content/posts/lain.md\n");
    EXPECT_TRUE(ends_with(git_ok(remote, {"show", "master:content/posts/halo.md"}), "\nakhir"));
}

// Git Init's first commit holds no temporary of a save either.
TEST_F(GitTest, InitNeverStagesTheTemporariesOfSaves) {
    for (const std::string& folder : {site, site + "/content/posts"}) {
        write_file(folder + "/.ruvo-AbCdEf012345.tmp", "x");
        write_file(folder + "/.halo.md.ruvo-AbC123", "x");
    }
    init_ok();
    EXPECT_EQ(pushed_tree(remote), "config.toml\ncontent/posts/halo.md\n");
}

TEST_F(GitTest, NothingToCommitLeavesAnInfoLineAndStillPushes) {
    init_ok();
    const test::Answer all = invoke("git_push_all", args({{"hugoRootPath", site}, {"message", "Tidak ada"}}));
    ASSERT_TRUE(all.ok) << all.json;
    EXPECT_EQ(text_of(all), std::string("\n\n") +
                                "Info Commit: Tidak ada perubahan. ([git commit]: Command 'git' : exit status: "
                                "1\nStderr: )\n" +
                                "\nEverything up-to-date\n\n");

    const test::Answer one = invoke("git_push_file_md", args({{"hugoRootPath", site},
                                                              {"section", "posts"},
                                                              {"fileName", "halo.md"},
                                                              {"message", "Tidak ada"}}));
    ASSERT_TRUE(one.ok) << one.json;
    EXPECT_EQ(text_of(one), text_of(all));
}

TEST_F(GitTest, RejectedPushAnswersOnlyThePushFailureAndKeepsTheCommit) {
    init_ok();
    const std::string other = tmp / "other";
    git_ok(tmp.path(), {"clone", "--quiet", remote, other});
    write_file(other + "/lain.txt", "lain\n");
    git_ok(other, {"add", "lain.txt"});
    git_ok(other, {"commit", "--quiet", "-m", "Dari klon lain"});
    git_ok(other, {"push", "--quiet"});

    write_file(site + "/content/posts/halo.md", "berubah\n");
    const test::Answer answer = invoke("git_push_all", args({{"hugoRootPath", site}, {"message", "Lokal"}}));
    EXPECT_FALSE(answer.ok);
    const std::string text = text_of(answer);
    EXPECT_TRUE(starts_with(text, "[git push]: Command 'git' : exit status: 1\nStderr: To " + remote + "\n")) << text;
    EXPECT_TRUE(contains(text, "[rejected]")) << text;
    EXPECT_FALSE(contains(text, "Lokal"));
    EXPECT_EQ(git_ok(site, {"log", "-1", "--format=%s"}), "Lokal\n");
    EXPECT_EQ(remote_head_message(), "Dari klon lain\n\n");
}

TEST_F(GitTest, CommitMessageReachesGitAsOneArgument) {
    init_ok();
    // The runner hands Git each message as the one argument after -m, however
    // it reads to a shell or to Git's own option parser.
    const std::vector<std::string> messages = {
        "Pesan dengan  spasi ganda",
        "Kutip \"ganda\" dan 'tunggal' serta $HOME `date`",
        "Baris satu\nBaris dua\n\nParagraf baru",
        "-m",
        "--amend",
        "--allow-empty -q",
    };
    for (const std::string& message : messages) {
        const std::string count_before = git_ok(site, {"rev-list", "--count", "HEAD"});
        const Result<std::string> committed = run_command("git", {"commit", "--allow-empty", "-m", message}, site);
        ASSERT_TRUE(committed.ok()) << message << ": " << committed.error();
        EXPECT_EQ(git_ok(site, {"log", "-1", "--format=%B"}), message + "\n\n") << message;
        EXPECT_EQ(std::stoi(git_ok(site, {"rev-list", "--count", "HEAD"})), std::stoi(count_before) + 1) << message;
    }

    // And the push hands the writer's message over the same way.
    const std::string message = "Baris satu\n--amend -m \"$HOME\"";
    write_file(site + "/content/posts/halo.md", "berubah\n");
    const test::Answer answer = invoke("git_push_all", args({{"hugoRootPath", site}, {"message", message}}));
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_FALSE(contains(text_of(answer), "Info Commit")) << answer.json;
    EXPECT_EQ(remote_head_message(), message + "\n\n");

    // An empty message is handed over too; Git refuses it and the push still runs.
    write_file(site + "/content/posts/halo.md", "kosong\n");
    const test::Answer empty = invoke("git_push_all", args({{"hugoRootPath", site}, {"message", ""}}));
    ASSERT_TRUE(empty.ok) << empty.json;
    EXPECT_TRUE(contains(text_of(empty), "Info Commit: Tidak ada perubahan. ([git commit]: Command 'git' : exit "
                                         "status: 1\nStderr: Aborting commit due to empty commit message.\n)\n"))
        << empty.json;
}

// ---- no child may wait on the terminal ----

// A listener on 127.0.0.1 at a port of its own. Its thread hands every
// connection to `on_client`, which owns it from then on.
class LocalServer {
public:
    explicit LocalServer(std::function<void(int)> on_client) : on_client_(std::move(on_client)) {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listen_fd_, 8);
        socklen_t length = sizeof address;
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        ::pipe2(wake_, O_CLOEXEC);
        thread_ = std::thread([this] { serve(); });
    }
    ~LocalServer() {
        ::write(wake_[1], "x", 1);
        thread_.join();
        ::close(listen_fd_);
        ::close(wake_[0]);
        ::close(wake_[1]);
    }
    int port() const { return port_; }

private:
    void serve() {
        for (;;) {
            pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) on_client_(client);
        }
    }

    std::function<void(int)> on_client_;
    int listen_fd_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

// Answers every request with a demand for credentials.
void ask_for_credentials(int client) {
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
    }
    const std::string reply =
        "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"ruvo\"\r\n"
        "Content-Length: 0\r\nConnection: close\r\n\r\n";
    ::write(client, reply.data(), reply.size());
    ::close(client);
}

struct TerminalRun {
    std::string out;       // what the program wrote to its standard output
    bool prompted = false;  // whether anything asked for credentials on the terminal
};

// Runs a program the way a launch from a terminal would: in a session whose
// controlling terminal is a pseudo-terminal. Any credential prompt that shows up
// on it is answered with empty lines, so the run always ends.
TerminalRun run_on_terminal(std::vector<std::string> command, const std::string& folder) {
    TerminalRun run;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return run;
    const std::string slave_name = ::ptsname(master);
    int out_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return run;
    std::vector<char*> argv;
    for (std::string& part : command) argv.push_back(part.data());
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        const int terminal = ::open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
        if (terminal < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
        ::dup2(terminal, 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(terminal, 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    std::string screen;
    size_t answered = 0;
    bool terminal_open = true, out_open = true;
    while (terminal_open || out_open) {
        pollfd fds[2] = {{terminal_open ? master : -1, POLLIN, 0}, {out_open ? out_pipe[0] : -1, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        char buffer[4096];
        if (fds[0].revents) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) {
                terminal_open = false;
            } else {
                screen.append(buffer, static_cast<size_t>(n));
                size_t prompts = 0;
                for (const char* word : {"Username for", "Password for"}) {
                    for (size_t at = screen.find(word); at != std::string::npos; at = screen.find(word, at + 1)) {
                        ++prompts;
                    }
                }
                for (; answered < prompts; ++answered) ::write(master, "\n", 1);
                if (prompts > 0) run.prompted = true;
            }
        }
        if (fds[1].revents) {
            const ssize_t n = ::read(out_pipe[0], buffer, sizeof buffer);
            if (n <= 0) {
                out_open = false;
            } else {
                run.out.append(buffer, static_cast<size_t>(n));
            }
        }
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(out_pipe[0]);
    ::close(master);
    return run;
}

TEST_F(GitTest, PushThatWantsCredentialsFailsInsteadOfAskingOnTheTerminal) {
    LocalServer server(ask_for_credentials);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/situs.git";
    repository_pushing_to(url);

    // Git started straight from the terminal asks there: the harness sees it.
    const TerminalRun direct = run_on_terminal({"git", "push"}, site);
    ASSERT_TRUE(direct.prompted) << "the terminal harness saw no prompt; the check below would prove nothing";

    const TerminalRun through_ruvo = run_on_terminal(
        {RUVO_INVOKE_PATH, "git_push_all", args({{"hugoRootPath", site}, {"message", "m"}})}, site);
    EXPECT_FALSE(through_ruvo.prompted);
    ASSERT_FALSE(through_ruvo.out.empty());
    const std::string text = Json::parse(through_ruvo.out).get<std::string>();
    EXPECT_TRUE(starts_with(text, "[git push]: Command 'git' : exit status: 128\nStderr: fatal: could not read "
                                  "Username for '" +
                                      url.substr(0, url.rfind('/')) + "'"))
        << text;
}

// ---- no push waits for ever on a remote ----

// Accepts every connection and never says a word; holds each until it ends.
class SilentServer {
public:
    ~SilentServer() {
        server_.reset();
        for (int client : clients_) ::close(client);
    }
    int port() const { return server_->port(); }
    int connections() const { return connections_.load(); }

private:
    std::vector<int> clients_;  // touched by the listener's thread alone until it ends
    std::atomic<int> connections_{0};
    std::optional<LocalServer> server_{std::in_place, [this](int client) {
                                           clients_.push_back(client);
                                           ++connections_;
                                       }};
};

TEST_F(GitTest, ARemoteThatSaysNothingEndsEveryPushAtTheSilenceBound) {
    // The overall bound stays far beyond the silence: only silence can end these.
    ScopedRunBounds shortened({std::chrono::seconds(90), std::chrono::seconds(1)});
    const std::string silenced = "Command 'git' : dihentikan, tidak ada kabar selama 1 detik\nStderr: ";
    const std::string rolled_back = ". Inisialisasi dibatalkan dan folder .git dihapus.";
    for (const std::string scheme : {"http", "ssh"}) {
        SilentServer server;
        const std::string url = scheme + "://127.0.0.1:" + std::to_string(server.port()) + "/situs.git";
        SCOPED_TRACE(url);

        const test::Answer first = init("Pertama", "master", url);
        EXPECT_FALSE(first.ok);
        const std::string init_text = text_of(first);
        EXPECT_TRUE(starts_with(init_text, "Gagal set remote URL: [git push origin]: " + silenced)) << init_text;
        EXPECT_TRUE(ends_with(init_text, rolled_back)) << init_text;
        EXPECT_FALSE(lexists(site + "/.git"));

        repository_pushing_to(url);
        write_file(site + "/content/posts/halo.md", "semua\n");
        const test::Answer all = invoke("git_push_all", args({{"hugoRootPath", site}, {"message", "Semua"}}));
        EXPECT_FALSE(all.ok);
        EXPECT_TRUE(starts_with(text_of(all), "[git push]: " + silenced)) << text_of(all);

        write_file(site + "/content/posts/halo.md", "satu\n");
        const test::Answer one = invoke("git_push_file_md", args({{"hugoRootPath", site},
                                                                  {"section", "posts"},
                                                                  {"fileName", "halo.md"},
                                                                  {"message", "Satu"}}));
        EXPECT_FALSE(one.ok);
        EXPECT_TRUE(starts_with(text_of(one), "[git push]: " + silenced)) << text_of(one);
        // What the steps before the push did stays.
        EXPECT_EQ(git_ok(site, {"log", "--format=%s"}), "Satu\nSemua\nawal\n");
        // The first push cut off is followed by the question whether the remote took it.
        EXPECT_EQ(server.connections(), 4);
        std::filesystem::remove_all(site + "/.git");
    }
}

// An ssh that runs the remote's side on this machine, as the real one would on
// the server, and notes how it was called.
void write_local_ssh(const std::string& path, const std::string& log) {
    write_file(path, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + log +
                         "'\nfor command; do :; done\nexec sh -c \"$command\"\n");
    ::chmod(path.c_str(), 0755);
}

TEST_F(GitTest, ARemoteThatKeepsTalkingIsNeverCut) {
    ScopedRunBounds shortened({std::chrono::seconds(90), std::chrono::seconds(2)});
    // The remote takes three times the silence bound over the push, and says so
    // all the while.
    const std::string hook = remote + "/hooks/pre-receive";
    write_file(hook, "#!/bin/sh\ncat >/dev/null\ni=0\nwhile [ $i -lt 24 ]; do i=$((i+1)); "
                     "echo \"remote bekerja $i\" >&2; sleep 0.25; done\n");
    ::chmod(hook.c_str(), 0755);
    const std::string bin = tmp / "bin";
    make_dirs(bin);
    const std::string calls = tmp / "ssh-calls";
    write_local_ssh(bin + "/ssh", calls);
    const std::string path = bin + ":" + ::getenv("PATH");
    ScopedEnv on_path("PATH", path.c_str());

    repository_pushing_to("ssh://127.0.0.1" + remote);
    write_file(site + "/content/posts/halo.md", "pelan\n");
    const test::Answer answer = invoke("git_push_all", args({{"hugoRootPath", site}, {"message", "Pelan"}}));
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_TRUE(contains(text_of(answer), "remote: remote bekerja 24")) << text_of(answer);
    // Progress, each line as a terminal shows it last.
    EXPECT_TRUE(contains(text_of(answer), "\nWriting objects: 100% (")) << text_of(answer);
    EXPECT_FALSE(contains(text_of(answer), "\r")) << text_of(answer);
    EXPECT_EQ(remote_head_message(), "Pelan\n\n");
    // Plain ssh got ssh's own limits, from the bounds in force.
    EXPECT_TRUE(starts_with(read_file(calls), "-o ConnectTimeout=3 -o ServerAliveInterval=15 -o ServerAliveCountMax=0 "
                                              "127.0.0.1 git-receive-pack '" +
                                                  remote + "'\n"))
        << read_file(calls);
}

// Kills every process the file names, one a line, when it goes.
struct KillsListed {
    std::string file;
    ~KillsListed() {
        const std::string text = read_file(file);
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
            ::kill(std::stoi(text.substr(at, end - at)), SIGKILL);
        }
    }
};

TEST_F(GitTest, GitThatLeavesAProcessHoldingItsOutputIsAnsweredWhenItEnds) {
    // Bounds far beyond the wait for git's end: a runner that waited for the
    // end of git's output would answer them instead.
    ScopedRunBounds shortened({std::chrono::seconds(30), std::chrono::seconds(20)});
    repository_pushing_to(remote);
    const std::string second_remote = tmp / "kedua.git";
    git_ok(tmp.path(), {"init", "--quiet", "--bare", second_remote});

    // A git that first leaves behind, in a session of its own as an ssh
    // connection master or a credential daemon may be, a process that holds its
    // output and error, and then runs the real git.
    const std::string holders = tmp / "holders";
    const std::string path = stand_in_git("setsid sh -c 'echo $$ >> \"$0\"; exec sleep 150' '" + holders + "' &\n");
    const KillsListed ends_holders{holders};
    std::optional<ScopedEnv> on_path(std::in_place, "PATH", path.c_str());

    const test::Answer status = invoke("git_status", args({{"hugoRootPath", site}}));
    ASSERT_TRUE(status.ok) << status.json;
    EXPECT_TRUE(starts_with(text_of(status), "On branch master\n")) << text_of(status);

    write_file(site + "/content/posts/halo.md", "semua\n");
    const test::Answer all = invoke("git_push_all", args({{"hugoRootPath", site}, {"message", "Semua"}}));
    ASSERT_TRUE(all.ok) << all.json;

    std::filesystem::remove_all(site + "/.git");
    const test::Answer first = init("Pertama", "master", second_remote);
    ASSERT_TRUE(first.ok) << first.json;
    on_path.reset();

    EXPECT_EQ(remote_head_message(), "Semua\n\n");
    EXPECT_EQ(git_ok(second_remote, {"log", "-1", "--format=%B", "master"}), "Pertama\n\n");
    // The repository whose first push went through stays.
    EXPECT_TRUE(lexists(site + "/.git/HEAD"));
    EXPECT_FALSE(read_file(holders).empty());
}

TEST_F(GitTest, ARemoteThatPrintsWithoutEndIsKeptWithinTheBound) {
    // A hook that never ends and prints its long line without end: git passes
    // each line on as "remote: ...".
    const std::string hook = remote + "/hooks/pre-receive";
    write_file(hook, "#!/bin/sh\nexec yes " + std::string(1000, 'x') + "\n");
    ::chmod(hook.c_str(), 0755);
    repository_pushing_to(remote);
    write_file(site + "/content/posts/halo.md", "tanpa akhir\n");

    // In a child whose memory is bounded: a runner that kept everything fails
    // there, or dies, long before the bound ends the push.
    const test::ChildAnswer answer = test::in_child_with_limits(90000, long{1} << 30, [&] {
        ScopedRunBounds shortened({std::chrono::seconds(10), std::chrono::seconds(60)});
        const long before = test::resident_kilobytes();
        const test::Answer pushed = invoke("git_push_all", args({{"hugoRootPath", site}, {"message", "Tanpa akhir"}}));
        const long peak = test::peak_kilobytes() - (test::kAddressSanitizer ? before : 0);
        const std::string text = pushed.ok ? pushed.json : text_of(pushed);
        std::string told;
        if (!starts_with(text, "[git push]: Command 'git' : dihentikan, belum selesai setelah 10 detik\nStderr: ")) {
            told += "answer: " + text.substr(0, 300) + "\n";
        }
        const size_t mark = text.find(" byte dilewati ...]\n");
        if (mark == std::string::npos || text.rfind("\n[... ", mark) == std::string::npos) told += "no cut mark\n";
        if (!contains(text.substr(mark == std::string::npos ? 0 : mark), "\nremote: xxxxxxxxxx")) {
            told += "no last lines of the remote\n";
        }
        if (text.size() > kKeptFirstBytes + kKeptLastBytes + 1000) told += "kept " + std::to_string(text.size()) + "\n";
        told += peak < 256 * 1024 ? "peak below 256 MB" : "peak " + std::to_string(peak) + " kB";
        return told;
    });
    ASSERT_TRUE(answer.finished) << answer.text;
    EXPECT_EQ(answer.text, "peak below 256 MB");
}

TEST_F(GitTest, TheWritersOwnSshCommandIsLeftAsItIs) {
    const std::string own = tmp / "own";
    make_dirs(own);
    const std::string calls = tmp / "ssh-calls";
    write_local_ssh(own + "/ssh", calls);
    struct Case {
        const char* name;
        const char* variable;  // set to the writer's ssh, or the config key
        bool in_config;
    };
    const std::vector<Case> cases = {
        {"GIT_SSH_COMMAND", "GIT_SSH_COMMAND", false},
        {"GIT_SSH", "GIT_SSH", false},
        {"core.sshCommand", "core.sshCommand", true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(site + "/.git");
        std::filesystem::remove(calls);
        std::optional<ScopedEnv> variable;
        if (c.in_config) {
            write_config("[core]\n\tsshCommand = " + own + "/ssh\n");
        } else {
            write_config("");
            variable.emplace(c.variable, (own + "/ssh").c_str());
        }
        repository_pushing_to("ssh://127.0.0.1" + remote);
        git_ok(site, {"push", "--quiet", "--force", "origin", "master"});
        write_file(site + "/content/posts/halo.md", "putaran " + std::to_string(++round) + "\n");
        std::filesystem::remove(calls);
        const test::Answer answer = invoke("git_push_all", args({{"hugoRootPath", site}, {"message", c.name}}));
        ASSERT_TRUE(answer.ok) << answer.json;
        EXPECT_EQ(remote_head_message(), std::string(c.name) + "\n\n");
        EXPECT_EQ(read_file(calls), "127.0.0.1 git-receive-pack '" + remote + "'\n");
    }
}

// Git's own low-speed limit rides on every step that talks to the remote, and
// ssh's limits with it when git would run plain ssh: the runner's watchdog
// stands behind them and would hide their loss. A stand-in earlier on the
// search path notes each call's arguments and hands it to the real git.
TEST_F(GitTest, EveryStepThatTalksToTheRemoteGetsGitsAndSshsOwnLimits) {
    const std::string calls = tmp / "git-calls";
    const std::string path =
        stand_in_git("for a; do printf '[%s]' \"$a\"; done >> '" + calls + "'\necho >> '" + calls + "'\n");
    ScopedEnv on_path("PATH", path.c_str());

    const std::string limits =
        "[-c][http.lowSpeedLimit=1][-c][http.lowSpeedTime=61]"
        "[-c][core.sshCommand=ssh -o ConnectTimeout=61 -o ServerAliveInterval=15 -o ServerAliveCountMax=4]";
    struct Step {
        const char* command;
        std::string arguments;
        std::string push;  // the push call's own arguments, after the limits
    };
    const std::vector<Step> steps = {
        {"git_init",
         args({{"hugoRootPath", site}, {"message", "Pertama"}, {"branch", "master"}, {"remoteUrl", remote}}),
         "[push][--progress][-u][origin][--][master]"},
        {"git_push_all", args({{"hugoRootPath", site}, {"message", "Semua"}}), "[push][--progress]"},
        {"git_push_file_md",
         args({{"hugoRootPath", site}, {"section", "posts"}, {"fileName", "halo.md"}, {"message", "Satu"}}),
         "[push][--progress]"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        std::filesystem::remove(calls);
        write_file(site + "/content/posts/halo.md", std::string(step.command) + "\n");
        const test::Answer answer = invoke(step.command, step.arguments);
        ASSERT_TRUE(answer.ok) << answer.json;
        std::vector<std::string> pushes;
        const std::string noted = read_file(calls);
        for (size_t start = 0, end; (end = noted.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string call = noted.substr(start, end - start);
            if (contains(call, "[push]")) pushes.push_back(call);
        }
        EXPECT_EQ(pushes, std::vector<std::string>{limits + step.push}) << noted;
    }
    EXPECT_EQ(remote_head_message(), "Satu\n\n");
}

// ---- git_init names the failure behind a failed first push ----

TEST_F(GitTest, InitWithoutAnIdentityShowsGitsReason) {
    // A fresh install: no configuration at all, and git told not to guess one.
    ASSERT_EQ(::unlink((home + "/.gitconfig").c_str()), 0);
    ScopedEnv count{"GIT_CONFIG_COUNT", "1"};
    ScopedEnv key{"GIT_CONFIG_KEY_0", "user.useConfigOnly"};
    ScopedEnv value{"GIT_CONFIG_VALUE_0", "true"};
    ScopedEnv email{"EMAIL", nullptr};
    ScopedEnv author{"GIT_AUTHOR_EMAIL", nullptr};
    ScopedEnv committer{"GIT_COMMITTER_EMAIL", nullptr};

    const test::Answer answer = init("Pertama", "main");
    EXPECT_FALSE(answer.ok);
    const std::string text = text_of(answer);
    EXPECT_TRUE(starts_with(text, "Gagal set remote URL: [git push origin]: Command 'git' : exit status: 1\nStderr: "
                                  "error: src refspec main does not match any\n"))
        << text;
    EXPECT_TRUE(contains(text, ". Inisialisasi dibatalkan dan folder .git dihapus.\nCommit sebelumnya gagal: "
                               "[git commit]: Command 'git' : exit status: 128\nStderr: "))
        << text;
    EXPECT_TRUE(contains(text, "*** Please tell me who you are.")) << text;
    EXPECT_FALSE(lexists(site + "/.git"));
}

}  // namespace
}  // namespace ruvo
