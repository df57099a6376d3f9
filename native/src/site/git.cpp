#include "site/git.hpp"

#include <sys/stat.h>

#include "support/files.hpp"
#include "support/os_error.hpp"
#include "support/runner.hpp"

namespace ruvo {
namespace {

// Every value the writer typed goes after "--", so that Git takes it as a path,
// an address or a branch and never as an option ("--force" must not force-push).
constexpr std::string_view kEndOfOptions = "--";

// The stage-everything step: every change in the root but the temporaries of
// saves, which a save killed part-way may have left and which must never be
// published. The paths come after "--".
std::vector<std::string> stage_everything() {
    std::vector<std::string> arguments = {"add", std::string(kEndOfOptions), "."};
    for (const std::string& glob : temporary_name_globs()) arguments.push_back(":(exclude,glob)**/" + glob);
    return arguments;
}

// Appends a successful step's output and the line feed that closes it.
void log_step(std::string& log, const std::string& output) {
    log += output;
    log += '\n';
}

// A commit that fails (most often: nothing to commit) never ends a command; it
// leaves an info line in the log and the next step runs as after a commit.
void commit_step(std::string& log, std::string_view root, std::string_view message) {
    auto commit = run_git({"commit", "-m", std::string(message)}, root, "git commit");
    if (commit) {
        log_step(log, *commit);
        return;
    }
    log += "Info Commit: Tidak ada perubahan. (";
    log += commit.error();
    log += ")\n";
}

// True when anything at all is named ".git" in the root, even a broken link.
bool entry_exists(const std::string& path) {
    struct stat st;
    return !holds_nul(path) && ::lstat(path.c_str(), &st) == 0;
}

// Runs the steps shared by both pushes after their staging step.
Result<std::string> commit_and_push(std::string log, std::string_view root, std::string_view message) {
    commit_step(log, root, message);
    auto push = run_git({"push"}, root, "git push");
    if (!push) return std::move(push).take_error();
    log_step(log, *push);
    return log;
}

}  // namespace

Result<std::string> run_git(const std::vector<std::string>& arguments, std::string_view hugo_root_path,
                            std::string_view label) {
    auto outcome = run_command("git", arguments, hugo_root_path);
    if (outcome) return outcome;
    std::string text = "[";
    text += label;
    text += "]: ";
    text += outcome.error();
    return fail(std::move(text));
}

Result<std::string> git_push_file_md(std::string_view hugo_root_path, std::string_view section,
                                     std::string_view file_name, std::string_view message) {
    auto staged = run_git({"add", std::string(kEndOfOptions), article_path("", section, file_name)}, hugo_root_path,
                          "git add");
    if (!staged) return std::move(staged).take_error();
    std::string log;
    log_step(log, *staged);
    return commit_and_push(std::move(log), hugo_root_path, message);
}

Result<std::string> git_push_all(std::string_view hugo_root_path, std::string_view message) {
    auto staged = run_git(stage_everything(), hugo_root_path, "git add .");
    if (!staged) return std::move(staged).take_error();
    std::string log;
    log_step(log, *staged);
    return commit_and_push(std::move(log), hugo_root_path, message);
}

Result<std::string> git_status(std::string_view hugo_root_path) {
    auto status = run_git({"status"}, hugo_root_path, "git status");
    if (!status) return std::move(status).take_error();
    std::string log;
    log_step(log, *status);
    return log;
}

Result<std::string> git_init(std::string_view hugo_root_path, std::string_view message, std::string_view branch,
                             std::string_view remote_url) {
    const std::string git_dir = join_path(hugo_root_path, {".git"});
    // The roll-back below deletes ".git"; it may only ever delete the one this
    // run creates, so a repository that is already there is left alone.
    if (entry_exists(git_dir)) {
        return fail("Gagal inisialisasi: folder .git sudah ada di " + std::string(hugo_root_path) + ".");
    }

    std::string log;
    // The first commit must land on the branch the first push sends, whatever
    // Git's own default for a new repository is.
    auto created = run_git({"init", "--initial-branch=" + std::string(branch)}, hugo_root_path, "git init");
    if (!created) return std::move(created).take_error();
    log_step(log, *created);

    auto staged = run_git(stage_everything(), hugo_root_path, "git add .");
    if (!staged) return std::move(staged).take_error();
    log_step(log, *staged);

    commit_step(log, hugo_root_path, message);

    auto remote = run_git({"remote", "add", "origin", std::string(kEndOfOptions), std::string(remote_url)},
                          hugo_root_path, "git add remote");
    if (!remote) return std::move(remote).take_error();
    log_step(log, *remote);

    auto pushed = run_git({"push", "-u", "origin", std::string(kEndOfOptions), std::string(branch)}, hugo_root_path,
                          "git push origin");
    if (pushed) {
        log_step(log, *pushed);
        return log;
    }

    const std::string& push_error = pushed.error();
    // Only the repository folder this run made: a link named ".git" goes itself,
    // never what it points to.
    const int removal_error = path_exists(git_dir) ? remove_tree(git_dir) : 0;
    if (removal_error == 0) {
        return fail("Gagal set remote URL: " + push_error + ". Inisialisasi dibatalkan dan folder .git dihapus.");
    }
    return fail("Gagal set remote: " + push_error + ". Gagal juga saat menghapus .git: " +
                os_error_text(removal_error));
}

bool check_git(std::string_view hugo_root_path) { return is_directory(join_path(hugo_root_path, {".git"})); }

}  // namespace ruvo
