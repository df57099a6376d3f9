#include "site/git.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "support/file_write.hpp"
#include "support/os_error.hpp"
#include "support/paths.hpp"
#include "support/site_layout.hpp"
#include "support/runner.hpp"
#include "support/tree_removal.hpp"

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
// Answers the commit's labelled failure, for a later failure it may explain.
std::optional<std::string> commit_step(std::string& log, std::string_view root, std::string_view message) {
    auto commit = run_git({"commit", "-m", std::string(message)}, root, "git commit");
    if (commit) {
        log_step(log, *commit);
        return std::nullopt;
    }
    log += "Info Commit: Tidak ada perubahan. (";
    log += commit.error();
    log += ")\n";
    return commit.error();
}

// Git's progress redraws its line with carriage returns; each line is kept as a
// terminal would show it last.
std::string as_a_terminal_shows(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const bool closed = end != std::string_view::npos;
        std::string_view line = text.substr(0, end);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (const size_t redrawn = line.rfind('\r'); redrawn != std::string_view::npos) line.remove_prefix(redrawn + 1);
        shown += line;
        if (closed) shown += '\n';
        text.remove_prefix(closed ? end + 1 : text.size());
    }
    return shown;
}

// Whether the writer has an ssh set-up of their own that git would use in place
// of plain "ssh": then it is left exactly as it is.
bool has_own_ssh_command(std::string_view root) {
    if (::getenv("GIT_SSH_COMMAND") != nullptr || ::getenv("GIT_SSH") != nullptr ||
        ::getenv("GIT_SSH_VARIANT") != nullptr) {
        return true;
    }
    // Git answers the keys that are set, and ends with 1 when none is.
    auto configured = run_command("git", {"config", "--get-regexp", "^(core\\.sshcommand|ssh\\.variant)$"}, root);
    return configured && configured->find_first_not_of('\n') != std::string::npos;
}

// How often ssh asks a silent server for a sign of life; it gives up once the
// silence bound has passed without one.
constexpr long kKeepAliveSeconds = 15;

// Git's and ssh's own means to end a remote that stops answering: git's
// low-speed limit for HTTP and, when git would run plain ssh, ssh's connect and
// keep-alive limits. The writer's credential helpers, proxies and ~/.ssh/config
// stay in force.
std::vector<std::string> remote_limits(std::string_view root, const RunBounds& bounds) {
    // The runner's silence bound, in whole seconds as git and ssh take them, and
    // a second beyond it: where both would end a silent git, the runner's word
    // on it comes first.
    const long silence = std::chrono::ceil<std::chrono::seconds>(bounds.silence).count() + 1;
    std::vector<std::string> options = {"-c", "http.lowSpeedLimit=1", "-c",
                                        "http.lowSpeedTime=" + std::to_string(silence)};
    if (!has_own_ssh_command(root)) {
        options.push_back("-c");
        options.push_back("core.sshCommand=ssh -o ConnectTimeout=" + std::to_string(silence) +
                          " -o ServerAliveInterval=" + std::to_string(kKeepAliveSeconds) +
                          " -o ServerAliveCountMax=" + std::to_string(silence / kKeepAliveSeconds));
    }
    return options;
}

Result<std::string> labelled(Result<std::string> outcome, std::string_view label) {
    if (outcome) return outcome;
    std::string text = "[";
    text += label;
    text += "]: ";
    text += outcome.error();
    return fail(std::move(text));
}

// A step that talks to the remote: its outcome, and whether the runner ended
// it at a bound (git gave no answer of its own).
struct RemoteStep {
    Result<std::string> outcome;
    bool cut = false;
};

// Runs a step that talks to the remote (`command`, then `options` and
// `arguments`) within `bounds`. Behind git's and ssh's limits the runner ends
// a git that has said nothing for its silence bound.
RemoteStep run_remote_git(std::string_view command, const std::vector<std::string>& options,
                          const std::vector<std::string>& arguments, std::string_view root, std::string_view label,
                          const RunBounds& bounds = run_bounds()) {
    std::vector<std::string> all = remote_limits(root, bounds);
    all.emplace_back(command);
    all.insert(all.end(), options.begin(), options.end());
    all.insert(all.end(), arguments.begin(), arguments.end());
    auto outcome = run_command("git", all, root, Silence::Ends, bounds);
    const bool cut = !outcome && ended_at_a_bound(outcome.error());
    return {labelled(std::move(outcome), label), cut};
}

// A push asks for progress, so that a slow push that still moves keeps saying so.
RemoteStep run_push(const std::vector<std::string>& arguments, std::string_view root, std::string_view label) {
    RemoteStep step = run_remote_git("push", {"--progress"}, arguments, root, label);
    if (step.outcome) step.outcome = as_a_terminal_shows(*step.outcome);
    else step.outcome = fail(as_a_terminal_shows(step.outcome.error()));
    return step;
}

// The question that follows a first push a bound ended is short: the writer has
// waited through the push already.
constexpr std::chrono::milliseconds kQuestionOverall = std::chrono::seconds(30);
constexpr std::chrono::milliseconds kQuestionSilence = std::chrono::seconds(15);

// Whether the remote's branch holds `commit`. A first push can be cut off after
// the remote took it (a deploy hook that hangs after receiving); the repository
// must then stay, or every later first push would be refused as behind.
bool remote_holds(std::string_view root, std::string_view branch, std::string_view commit) {
    RunBounds shorter = run_bounds();
    shorter.overall = std::min(shorter.overall, kQuestionOverall);
    shorter.silence = std::min(shorter.silence, kQuestionSilence);
    const std::string ref = "refs/heads/" + std::string(branch);
    const RemoteStep listed = run_remote_git("ls-remote", {}, {"origin", ref}, root, "git ls-remote", shorter);
    if (!listed.outcome) return false;
    // "<commit> TAB <ref>" lines, before the line feed that ends the output.
    const std::string wanted = std::string(commit) + "\t" + ref;
    std::string_view lines(*listed.outcome);
    for (size_t end; (end = lines.find('\n')) != std::string_view::npos; lines.remove_prefix(end + 1)) {
        if (lines.substr(0, end) == wanted) return true;
    }
    return false;
}

// What "-u" would have done once the push had finished: the branch follows the
// remote's, so that the later pushes know where to go.
void follow_remote_branch(std::string& log, std::string_view root, std::string_view branch,
                          std::string_view commit) {
    const std::string tracking = "origin/" + std::string(branch);
    const auto tracked = run_git({"update-ref", "refs/remotes/" + tracking, std::string(commit)}, root, "git update-ref");
    log_step(log, tracked ? *tracked : tracked.error());
    const auto followed = run_git({"branch", "--set-upstream-to=" + tracking}, root, "git branch");
    log_step(log, followed ? *followed : followed.error());
}

// True when anything at all is named ".git" in the root, even a broken link.
bool entry_exists(const std::string& path) {
    struct stat st;
    return !holds_nul(path) && ::lstat(path.c_str(), &st) == 0;
}

// Runs the steps shared by both pushes after their staging step.
Result<std::string> commit_and_push(std::string log, std::string_view root, std::string_view message) {
    commit_step(log, root, message);
    auto push = run_push({}, root, "git push").outcome;
    if (!push) return std::move(push).take_error();
    log_step(log, *push);
    return log;
}

}  // namespace

Result<std::string> run_git(const std::vector<std::string>& arguments, std::string_view hugo_root_path,
                            std::string_view label, Silence silence) {
    return labelled(run_command("git", arguments, hugo_root_path, silence), label);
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

    const std::optional<std::string> commit_failure = commit_step(log, hugo_root_path, message);

    auto remote = run_git({"remote", "add", "origin", std::string(kEndOfOptions), std::string(remote_url)},
                          hugo_root_path, "git add remote");
    if (!remote) return std::move(remote).take_error();
    log_step(log, *remote);

    const RemoteStep pushed =
        run_push({"-u", "origin", std::string(kEndOfOptions), std::string(branch)}, hugo_root_path, "git push origin");
    if (pushed.outcome) {
        log_step(log, *pushed.outcome);
        return log;
    }

    const std::string& push_error = pushed.outcome.error();
    // Cut off without git's own answer, the push may still have reached the
    // remote: what the remote took stays.
    if (pushed.cut) {
        auto head = run_git({"rev-parse", "--verify", "HEAD"}, hugo_root_path, "git rev-parse");
        const std::string commit = head ? head->substr(0, head->find('\n')) : std::string();
        if (!commit.empty() && remote_holds(hugo_root_path, branch, commit)) {
            log += "Remote sudah menyimpan commit " + commit + " di branch " + std::string(branch) +
                   ", tetapi push belum selesai tepat waktu: " + push_error + ". Folder .git tetap disimpan.\n";
            follow_remote_branch(log, hugo_root_path, branch, commit);
            return log;
        }
    }
    // Only the repository folder this run made: a link named ".git" goes itself,
    // never what it points to.
    const Status removed = path_exists(git_dir) ? remove_tree(git_dir) : success();
    std::string answer =
        removed ? "Gagal set remote URL: " + push_error + ". Inisialisasi dibatalkan dan folder .git dihapus."
                : "Gagal set remote: " + push_error + ". Gagal juga saat menghapus .git: " + removed.error();
    // A first push without a commit has nothing to send; the commit's own
    // failure (a missing identity, say) is what the writer has to mend.
    if (commit_failure) answer += "\nCommit sebelumnya gagal: " + *commit_failure;
    return fail(std::move(answer));
}

bool check_git(std::string_view hugo_root_path) { return is_directory(join_path(hugo_root_path, {".git"})); }

}  // namespace ruvo
