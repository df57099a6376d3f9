// The live preview in real windows: the real `hugo serve` of a small site, the
// second window on its address, and the server's end when that window closes.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/os_error.hpp"
#include "support/site_layout.hpp"
#include "../unit/support.hpp"
#include "page_fixture.hpp"
#include "support.hpp"

namespace ruvo::browser {
namespace {

using page::js_string;

constexpr int kPort = kPreviewPort;
constexpr const char* kLabel = "hugo-live";
const std::string kAddress = "http://localhost:" + std::to_string(kPort) + "/";

// One of the whole process's standard streams goes to a file while the test
// runs: the program's own lines and the server's log, which the program passes
// on. The text is echoed to the real stream afterwards, so nothing is lost.
class OutputCapture {
public:
    explicit OutputCapture(int fd = 1) : fd_(fd) {
        flush();
        path_ = make_temp_dir("ruvo-preview-output") + "/output.txt";
        const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (file < 0) {
            ADD_FAILURE() << "cannot create " << path_;
            return;
        }
        saved_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 3);
        ::dup2(file, fd_);
        ::close(file);
    }
    ~OutputCapture() { restore(); }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    std::string text() const {
        flush();
        return read_file_bytes(path_);
    }

    void restore() {
        if (saved_ < 0) return;
        const std::string captured = text();
        ::dup2(saved_, fd_);
        ::close(saved_);
        saved_ = -1;
        [[maybe_unused]] ssize_t written = ::write(fd_, captured.data(), captured.size());
    }

private:
    static void flush() {
        std::fflush(stdout);
        std::fflush(stderr);
    }

    int fd_;
    std::string path_;
    int saved_ = -1;
};

size_t count(const std::string& text, const std::string& part) {
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
    return found;
}

std::string stopping_line(pid_t pid) {
    return "Window ditutup. Menghentikan Hugo (PID: " + std::to_string(static_cast<unsigned>(pid)) + ")...\n";
}
constexpr const char* kStoppedLine = "Hugo berhasil dihentikan.\n";

// Our own child processes named hugo, zombies included: a reaped child is gone
// from /proc, an unreaped one still shows there.
std::vector<pid_t> hugo_children() {
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return found;
    const pid_t self = ::getpid();
    while (dirent* entry = ::readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        const std::string stat = read_file_bytes("/proc/" + std::string(entry->d_name) + "/stat");
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) continue;
        const std::string name = stat.substr(open + 1, close - open - 1);
        const pid_t parent = static_cast<pid_t>(std::atoi(stat.c_str() + close + 4));
        if (parent == self && name == "hugo") found.push_back(pid);
    }
    ::closedir(proc);
    return found;
}

std::string working_folder_of(pid_t pid) {
    char buffer[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/cwd";
    const ssize_t got = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
}

// Whether our child `pid` has ended, reaped or not.
bool has_ended(pid_t pid) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
    return info.si_pid == pid;
}

bool port_accepts() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool accepted = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return accepted;
}

// Last resort of a failing test: no server of ours outlives it.
struct ServerReaper {
    ~ServerReaper() {
        for (pid_t pid : hugo_children()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// A small site that the real `hugo` serves. Its page tries the command bridge
// the way a hostile site script could and records what came back.
std::string make_site() {
    const std::string root = page::make_project("pratinjau");
    page::write(root + "/config.toml",
                "baseURL = 'http://example.org/'\nlanguageCode = 'en-us'\ntitle = 'Situs Pratinjau'\n"
                "disableKinds = ['taxonomy', 'term', 'RSS', 'sitemap', '404']\n");
    page::write(root + "/layouts/index.html", R"(<!DOCTYPE html>
<html>
<head><meta charset="utf-8"><title>Situs Pratinjau</title></head>
<body>
<h1 id="ruvo-test-site">Situs Pratinjau</h1>
<script>
(async function () {
  const probe = { native: typeof window.__NATIVE__, tried: [], answers: [] };
  window.__probe = probe;
  const args = { config: { hugo_root_path: '/tmp/dari-situs-pratinjau' } };
  const payload = JSON.stringify(args);
  const handlers = (window.webkit && window.webkit.messageHandlers) || {};
  const guesses = [undefined, null, '', 'AAAAAAAAAAAAAAAAAAAA', '0123456789abcdefghij', 'ruvo'];
  for (const name of ['ruvo', 'ipc', 'bridge', 'external']) {
    const handler = handlers[name];
    if (!handler || typeof handler.postMessage !== 'function') continue;
    probe.tried.push(name);
    for (const key of guesses) {
      const message = key === undefined ? { cmd: 'simpan_konfigurasi', payload }
                                        : { key, cmd: 'simpan_konfigurasi', payload };
      try {
        Promise.resolve(handler.postMessage(message)).then(
          answer => probe.answers.push(String(answer)), error => probe.answers.push('rejected: ' + error));
      } catch (error) {
        probe.answers.push('threw: ' + error);
      }
    }
  }
  try {
    await window.__NATIVE__.core.invoke('simpan_konfigurasi', args);
    probe.native_call = 'answered';
  } catch (error) {
    probe.native_call = String(error);
  }
  probe.done = true;
})();
</script>
</body>
</html>
)");
    return root;
}

// The window waits for the server on a page of its own and then loads the
// address by itself: nothing here reloads it.
bool wait_for_site(Session& session) {
    return session.wait_until(
        [&] {
            shell::Window* preview = session.window(kLabel);
            if (preview == nullptr || webkit_web_view_is_loading(preview->view)) return false;
            JsResult shown = session.js("return document.getElementById('ruvo-test-site') !== null &&"
                                        " window.__probe !== undefined && window.__probe.done === true;",
                                        kLabel);
            return shown.ok && shown.value == true;
        });
}

// The text of the preview window's page; our own pages are plain text.
std::string preview_text(Session& session) {
    JsResult text = session.js("return document.body ? document.body.innerText : '';", kLabel);
    return text.ok && text.value.is_string() ? text.value.get<std::string>() : std::string();
}

// Whether the preview window has loaded a page of our own. A script sent to the
// page while the view navigates to another site may never be answered, so
// scripts wait for this.
bool shows_own_page(Session& session) {
    shell::Window* preview = session.window(kLabel);
    if (preview == nullptr || webkit_web_view_is_loading(preview->view)) return false;
    const char* uri = webkit_web_view_get_uri(preview->view);
    return uri != nullptr && std::string_view(uri) == "about:blank";
}

bool wait_for_text(Session& session, const std::string& part) {
    return session.wait_until(
        [&] { return shows_own_page(session) && preview_text(session).find(part) != std::string::npos; });
}

// Our own page shows its text and nothing else: one preformatted block, no
// element of the server's output.
void expect_plain_page(Session& session) {
    EXPECT_EQ(session.eval("return location.href;", kLabel), "about:blank");
    EXPECT_EQ(session.eval("return Array.from(document.body.querySelectorAll('*'), e => e.tagName);", kLabel),
              Json::array({"PRE"}));
}

// Every process whose working folder is `folder`: the server and whatever it
// started there.
std::vector<pid_t> processes_in(const std::string& folder) {
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return found;
    while (dirent* entry = ::readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid > 0 && working_folder_of(pid) == folder) found.push_back(pid);
    }
    ::closedir(proc);
    return found;
}

// A server of another kind on the preview's address, which counts the
// connections it gets and answers each with a page of its own.
class OtherServer {
public:
    OtherServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(kPort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Connections of an earlier server may linger on the port; a listener
        // still refuses hugo's bind all the same.
        const int reuse = 1;
        if (fd_ >= 0) ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        listening_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(fd_, 16) == 0;
        if (listening_) thread_ = std::thread([this] { serve(); });
    }
    ~OtherServer() { stop(); }
    OtherServer(const OtherServer&) = delete;
    OtherServer& operator=(const OtherServer&) = delete;

    bool listening() const { return listening_; }
    int connections() const { return connections_.load(); }

    void stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    void serve() {
        static constexpr char kReply[] =
            "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
            "<!DOCTYPE html><title>Lain</title><h1 id=\"other-site\">Situs lain</h1>\n";
        while (!stopping_) {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            ++connections_;
            ::send(client, kReply, sizeof kReply - 1, MSG_NOSIGNAL);
            ::close(client);
        }
    }

    int fd_ = -1;
    bool listening_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

// The preview window the user closes: a close request, then the window goes.
void close_window(Session& session, const char* label) {
    shell::Window* target = session.window(label);
    ASSERT_NE(target, nullptr) << "no window " << label;
    gtk_window_close(GTK_WINDOW(target->gtk_window));
    ASSERT_TRUE(session.wait_until([&] { return session.window(label) == nullptr; })) << label << " stayed open";
}

Json invoke_live(Session& session, const std::string& root) {
    return session.eval("try { return {ok: await __NATIVE__.core.invoke('hugo_live', {hugoRootPath: " +
                        js_string(root) + "})}; } catch (error) { return {error}; }");
}

bool notice_shown(Session& session) {
    return session.eval("return document.getElementById('notificationModal').classList.contains('show');") == true;
}

struct PreviewServer {
    pid_t server = -1;
};

// A main window on a project, with the process's standard output captured and
// no server of ours left once the test ends.
class Preview : public testing::Test {
protected:
    void start(const std::string& site) {
        root = site;
        ASSERT_NO_FATAL_FAILURE(page::start_on(session, root));
    }

    // Opens the preview from the page's Hugo Live button. A server that stays
    // runs in the project's root; one that ends at once (a taken port, a broken
    // site) may have ended already on a busy machine, and an ended one has no
    // working folder to read.
    enum class Server { Stays, EndsAtOnce };
    void start_preview(PreviewServer& opened, Server server = Server::Stays) {
        ASSERT_EQ(session.window(kLabel), nullptr);
        ASSERT_TRUE(hugo_children().empty());
        page::click(session, "#hugo-live");
        ASSERT_TRUE(session.wait_until([&] { return session.window(kLabel) != nullptr; })) << "no preview window";
        const std::vector<pid_t> servers = hugo_children();
        ASSERT_EQ(servers.size(), 1u);
        opened.server = servers[0];
        if (server == Server::EndsAtOnce) return;
        std::string folder;
        session.wait_until([&] {
            folder = working_folder_of(opened.server);
            return !folder.empty() || has_ended(opened.server);
        });
        EXPECT_EQ(folder, root) << (has_ended(opened.server) ? "the server ended" : "");
    }

    // Opens the preview and waits for the site.
    void open_preview(PreviewServer& opened) {
        ASSERT_FALSE(port_accepts()) << "port " << kPort << " is taken: another server would answer the preview";
        ASSERT_NO_FATAL_FAILURE(start_preview(opened));
        ASSERT_TRUE(wait_for_site(session)) << "the preview never showed the site";
    }

    // Closes the preview window and checks that its own server, and only it, ended.
    void close_preview(const PreviewServer& opened, size_t stops_before = 0) {
        const std::string line = stopping_line(opened.server);
        ASSERT_EQ(count(out.text(), line), 0u);
        close_window(session, kLabel);
        EXPECT_TRUE(hugo_children().empty()) << "a server is left";
        // Reaped, not merely killed: the id names no process of ours any more.
        EXPECT_EQ(::waitpid(opened.server, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
        const std::string text = out.text();
        EXPECT_EQ(count(text, line), 1u) << text;
        EXPECT_EQ(count(text, kStoppedLine), stops_before + 1) << text;
        EXPECT_LT(text.find(line), text.rfind(kStoppedLine));
        EXPECT_FALSE(port_accepts());
    }

    // Gives a gated hugo its word; the window then shows the site served by the
    // wrapper become the real server, and closes with it.
    void let_through(const std::string& gate, const PreviewServer& opened) {
        test::write_file(gate, "go\n");
        ASSERT_TRUE(wait_for_site(session)) << "the preview never showed the site";
        EXPECT_STREQ(webkit_web_view_get_uri(session.window(kLabel)->view), kAddress.c_str());
        EXPECT_EQ(session.eval("return document.title;", kLabel), "Situs Pratinjau");
        EXPECT_EQ(hugo_children(), std::vector<pid_t>{opened.server});
        EXPECT_FALSE(notice_shown(session));
        ASSERT_NO_FATAL_FAILURE(close_preview(opened));
        EXPECT_EQ(processes_in(root), std::vector<pid_t>{});
    }

    ServerReaper reaper;
    OutputCapture out;
    std::string root;
    Session session{false};
};

TEST_F(Preview, OpensOnTheServerAndClosingItStopsTheServer) {
    ASSERT_NO_FATAL_FAILURE(start(make_site()));

    PreviewServer opened;
    ASSERT_NO_FATAL_FAILURE(open_preview(opened));
    shell::Window* preview = session.window(kLabel);
    ASSERT_NE(preview, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(preview->gtk_window)), "Hugo Live");
    EXPECT_STREQ(webkit_web_view_get_uri(preview->view), kAddress.c_str());
    EXPECT_EQ(session.eval("return location.href;", kLabel), kAddress);
    EXPECT_EQ(session.eval("return [window.innerWidth, window.innerHeight];", kLabel), (Json{1366, 768}));
    EXPECT_EQ(session.eval("return document.title;", kLabel), "Situs Pratinjau");
    // The server's log reaches the program's own standard output.
    EXPECT_TRUE(session.wait_until([&] { return out.text().find("localhost:" + std::to_string(kPort)) != std::string::npos; }))
        << out.text();
    EXPECT_FALSE(session.screenshot("preview-window", kLabel).empty());

    // Success shows nothing on the page.
    EXPECT_FALSE(notice_shown(session));
    EXPECT_EQ(session.app().windows().all().size(), 2u);

    ASSERT_NO_FATAL_FAILURE(close_preview(opened));
    ASSERT_NE(session.window("main"), nullptr);
    EXPECT_EQ(session.eval("return typeof __NATIVE__.core.invoke;"), "function");
}

TEST_F(Preview, ACallWhileItIsOpenStartsNothing) {
    ASSERT_NO_FATAL_FAILURE(start(make_site()));

    PreviewServer opened;
    ASSERT_NO_FATAL_FAILURE(open_preview(opened));
    GtkWidget* first = session.window(kLabel)->gtk_window;
    const std::string refusal =
        "Gagal membuka window hugo live: " + label_in_use_text(kLabel);

    page::click(session, "#hugo-live");
    ASSERT_TRUE(page::wait_notice(session, "Gagal menjalankan Hugo live: " + refusal));
    EXPECT_EQ(session.eval("return document.querySelector('#notificationModalBody script, #notificationModalBody code')"
                           " === null;"),
              true);
    // As from a held-down shortcut key: every call answers the same.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(invoke_live(session, root), (Json{{"error", refusal}}));

    EXPECT_EQ(hugo_children(), std::vector<pid_t>{opened.server});
    ASSERT_NE(session.window(kLabel), nullptr);
    EXPECT_EQ(session.window(kLabel)->gtk_window, first);
    EXPECT_EQ(session.eval("return document.getElementById('ruvo-test-site').textContent;", kLabel),
              "Situs Pratinjau");
    EXPECT_EQ(count(out.text(), "Window ditutup."), 0u);

    ASSERT_NO_FATAL_FAILURE(close_preview(opened));
    EXPECT_EQ(count(out.text(), "Window ditutup."), 1u);
}

TEST_F(Preview, OpenCloseAndOpenAgainEachWithItsOwnServer) {
    ASSERT_NO_FATAL_FAILURE(start(make_site()));

    PreviewServer first, second;
    ASSERT_NO_FATAL_FAILURE(open_preview(first));
    ASSERT_NO_FATAL_FAILURE(close_preview(first));
    ASSERT_NO_FATAL_FAILURE(open_preview(second));
    EXPECT_NE(first.server, second.server);
    ASSERT_NO_FATAL_FAILURE(close_preview(second, 1));

    const std::string text = out.text();
    EXPECT_EQ(count(text, "Window ditutup."), 2u) << text;
    EXPECT_EQ(count(text, stopping_line(first.server)), 1u);
    EXPECT_FALSE(notice_shown(session));
}

TEST_F(Preview, TheSitesScriptsReachNoCommand) {
    ASSERT_NO_FATAL_FAILURE(start(make_site()));
    const std::string settings = session.config_dir() + "/com.tovarel.ruvo/ruvo-config.json";
    const std::string saved = read_file_bytes(settings);
    ASSERT_FALSE(saved.empty());

    PreviewServer opened;
    ASSERT_NO_FATAL_FAILURE(open_preview(opened));
    Json probe = session.eval("return window.__probe;", kLabel);
    EXPECT_EQ(probe["native"], "undefined");
    EXPECT_EQ(probe["tried"], Json::array({"ruvo"})) << "the site's script never met the bridge";
    EXPECT_EQ(probe["native_call"], "TypeError: undefined is not an object (evaluating 'window.__NATIVE__.core')");

    // Even the right key, which no site can know, reaches no command from here.
    // Answers come in call order, so once this one has come, the site's guesses
    // would have been answered too.
    const std::string key = js_string(session.app().bridge_key());
    Json keyed = session.eval(
        "const payload = JSON.stringify({config: {hugo_root_path: '/tmp/dari-situs-pratinjau'}});"
        " const answer = await window.webkit.messageHandlers.ruvo.postMessage({key: " +
            key + ", cmd: 'simpan_konfigurasi', payload});"
                  " return {answer, site: window.__probe.answers, native: typeof window.__NATIVE__};",
        kLabel);
    EXPECT_EQ(keyed["answer"], "0\"Command simpan_konfigurasi not allowed by ACL\"");
    EXPECT_EQ(keyed["site"], Json::array());
    EXPECT_EQ(keyed["native"], "undefined");
    EXPECT_EQ(read_file_bytes(settings), saved);

    // The program's own page still reaches its commands.
    EXPECT_EQ(session.eval("return (await __NATIVE__.core.invoke('muat_konfigurasi')).hugo_root_path;"), root);
    ASSERT_NO_FATAL_FAILURE(close_preview(opened));
    EXPECT_EQ(read_file_bytes(settings), saved);
}

// The site in the preview gets the web view's ordinary dialogs, not the
// program's replacements (whose confirm answers a promise).
TEST_F(Preview, TheSitesDialogsAreTheWebViewsOwn) {
    ASSERT_NO_FATAL_FAILURE(start(make_site()));
    int native_dialogs = 0;
    shell::DialogTestHooks hooks;
    hooks.message = [&](const shell::MessageOptions&) {
        ++native_dialogs;
        return true;
    };
    session.answer_dialogs(hooks);

    PreviewServer opened;
    ASSERT_NO_FATAL_FAILURE(open_preview(opened));
    std::vector<std::string> shown;
    g_signal_connect(session.window(kLabel)->view, "script-dialog",
                     G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) -> gboolean {
                         const std::string message = webkit_script_dialog_get_message(dialog);
                         static_cast<std::vector<std::string>*>(data)->push_back(message);
                         if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
                             webkit_script_dialog_confirm_set_confirmed(dialog, message == "Lanjut?");
                         }
                         return TRUE;
                     }),
                     &shown);
    EXPECT_EQ(session.eval("return [alert('Halo'), confirm('Lanjut?'), confirm('Batal?')];", kLabel),
              (Json{nullptr, true, false}));
    EXPECT_EQ(shown, (std::vector<std::string>{"Halo", "Lanjut?", "Batal?"}));
    EXPECT_EQ(native_dialogs, 0);
    ASSERT_NO_FATAL_FAILURE(close_preview(opened));
}

TEST_F(Preview, AServerThatCannotStartOpensNoWindow) {
    ASSERT_NO_FATAL_FAILURE(start(make_site()));
    const std::string failure = "Gagal menjalankan 'hugo serve': " + os_error_text(ENOENT);
    {
        const std::string empty = make_temp_dir("ruvo-preview-no-hugo");
        test::ScopedEnv path("PATH", empty.c_str());
        page::click(session, "#hugo-live");
        ASSERT_TRUE(page::wait_notice(session, "Gagal menjalankan Hugo live: " + failure));
        EXPECT_EQ(session.window(kLabel), nullptr);
        EXPECT_TRUE(hugo_children().empty());
        page::dismiss_notice(session);
    }
    // A project root that does not exist fails the same way.
    EXPECT_EQ(invoke_live(session, root + "/tidak-ada"), (Json{{"error", failure}}));
    EXPECT_EQ(session.window(kLabel), nullptr);
    EXPECT_TRUE(hugo_children().empty());
    EXPECT_EQ(session.app().windows().all().size(), 1u);
    EXPECT_EQ(session.eval("return (await __NATIVE__.core.invoke('muat_konfigurasi')).hugo_root_path;"), root);
}

TEST_F(Preview, OutlivesTheMainWindowAndEndsTheProgramWhenClosed) {
    ASSERT_NO_FATAL_FAILURE(start(make_site()));

    PreviewServer opened;
    ASSERT_NO_FATAL_FAILURE(open_preview(opened));
    ASSERT_NO_FATAL_FAILURE(close_window(session, "main"));
    EXPECT_EQ(count(out.text(), "Window ditutup."), 0u);
    EXPECT_EQ(hugo_children(), std::vector<pid_t>{opened.server});
    ASSERT_NE(session.window(kLabel), nullptr);
    // The server still answers the preview's page.
    EXPECT_EQ(session.eval("const r = await fetch('/'); return r.status;", kLabel), 200);

    // The event loop runs as the program's does, until its last window goes:
    // the preview's close, requested from inside the loop.
    struct Loop {
        Session* session;
        bool timed_out = false;
    } loop{&session};
    g_idle_add(
        [](gpointer data) -> gboolean {
            auto* l = static_cast<Loop*>(data);
            if (shell::Window* preview = l->session->window(kLabel)) gtk_window_close(GTK_WINDOW(preview->gtk_window));
            return G_SOURCE_REMOVE;
        },
        &loop);
    const guint watchdog = g_timeout_add(
        static_cast<guint>(patience().count()),
        [](gpointer data) -> gboolean {
            auto* l = static_cast<Loop*>(data);
            l->timed_out = true;
            l->session->app().windows().destroy_all();
            return G_SOURCE_REMOVE;
        },
        &loop);
    EXPECT_EQ(session.app().run(), 0);
    if (!loop.timed_out) g_source_remove(watchdog);
    EXPECT_FALSE(loop.timed_out) << "the program kept running after its last window closed";
    EXPECT_EQ(session.window(kLabel), nullptr);
    EXPECT_TRUE(hugo_children().empty());
    const std::string text = out.text();
    EXPECT_EQ(count(text, stopping_line(opened.server)), 1u) << text;
    EXPECT_EQ(count(text, kStoppedLine), 1u) << text;
}

// A hugo for the front of PATH: it runs the shell lines `before`, waits for the
// test's word on its gate (the folder's "gate"), runs `after` and then becomes
// the real one. Answers its folder.
std::string gated_hugo(const std::string& before, const std::string& after) {
    char* real = g_find_program_in_path("hugo");
    EXPECT_NE(real, nullptr);
    if (real == nullptr) return std::string();
    const std::string bin = make_temp_dir("ruvo-preview-gated-hugo");
    const std::string gate = bin + "/gate";
    EXPECT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    page::write(bin + "/hugo", "#!/bin/sh\n" + before + "read go < " + page::quote(gate) + "\n" + after + "exec " +
                                   page::quote(real) + " \"$@\"\n");
    g_free(real);
    EXPECT_EQ(::chmod((bin + "/hugo").c_str(), 0755), 0);
    return bin;
}

// A server that needs a while before it serves: the window shows our own page
// at once, and the site once hugo says that it serves.
TEST_F(Preview, WaitsOnItsOwnPageForASlowServer) {
    ASSERT_NO_FATAL_FAILURE(start(make_site()));

    // A hugo that waits for the test's word, sleeps two seconds and only then
    // becomes the real one.
    const std::string bin = gated_hugo("", "sleep 2\n");
    ASSERT_FALSE(HasFailure());
    const std::string gate = bin + "/gate";
    const std::string path = bin + ":" + g_getenv("PATH");
    test::ScopedEnv slow("PATH", path.c_str());

    PreviewServer opened;
    ASSERT_FALSE(port_accepts());
    ASSERT_NO_FATAL_FAILURE(start_preview(opened));
    ASSERT_TRUE(wait_for_text(session, "Menunggu hugo serve ...")) << preview_text(session);
    EXPECT_EQ(preview_text(session), "Menunggu hugo serve ...");
    expect_plain_page(session);
    EXPECT_FALSE(session.screenshot("preview-waiting", kLabel).empty());

    ASSERT_NO_FATAL_FAILURE(let_through(gate, opened));
}

// Counts the preview's failed loads of the address. The window's own handler
// ends the signal's emission (it shows no error page), so the count comes from
// an emission hook, which every emission passes first.
class FailedLoads {
public:
    FailedLoads()
        : signal_(g_signal_lookup("load-failed", WEBKIT_TYPE_WEB_VIEW)),
          hook_(g_signal_add_emission_hook(signal_, 0, on_emission, this, nullptr)) {}
    ~FailedLoads() { g_signal_remove_emission_hook(signal_, hook_); }
    FailedLoads(const FailedLoads&) = delete;
    FailedLoads& operator=(const FailedLoads&) = delete;

    int count() const { return count_; }

private:
    static gboolean on_emission(GSignalInvocationHint*, guint count, const GValue* values, gpointer data) {
        // The view, the load event, the failing address, the error.
        if (count >= 3) {
            const char* uri = g_value_get_string(&values[2]);
            if (uri != nullptr && std::string_view(uri) == kAddress) ++static_cast<FailedLoads*>(data)->count_;
        }
        return TRUE;  // stays for later emissions
    }

    guint signal_;
    gulong hook_;
    int count_ = 0;
};

// A server that says it serves before it listens: the window's load of the
// address fails at first, and the window tries again until the site comes.
TEST_F(Preview, RetriesALoadThatFailedBeforeTheServerListens) {
    ASSERT_NO_FATAL_FAILURE(start(make_site()));

    // A hugo that prints what hugo prints once it serves, waits for the test's
    // word, and only then becomes the real one, which listens.
    const std::string bin =
        gated_hugo("echo 'Web Server is available at " + kAddress + " (bind address 127.0.0.1)'\n", "");
    ASSERT_FALSE(HasFailure());
    const std::string gate = bin + "/gate";
    const std::string path = bin + ":" + g_getenv("PATH");
    test::ScopedEnv early("PATH", path.c_str());

    FailedLoads failed;
    PreviewServer opened;
    ASSERT_FALSE(port_accepts());
    ASSERT_NO_FATAL_FAILURE(start_preview(opened));
    ASSERT_TRUE(session.wait_until([&] { return failed.count() > 0; })) << "the window never tried the address";
    EXPECT_FALSE(port_accepts());

    ASSERT_NO_FATAL_FAILURE(let_through(gate, opened));
}

// Another server holds the port: hugo refuses it, and the window shows why
// instead of the other server's page.
TEST_F(Preview, AnotherServerOnThePortIsNeverShown) {
    OutputCapture err(2);
    OtherServer other;
    ASSERT_TRUE(other.listening()) << "port " << kPort << " is taken already";
    ASSERT_NO_FATAL_FAILURE(start(make_site()));

    PreviewServer opened;
    ASSERT_NO_FATAL_FAILURE(start_preview(opened, Server::EndsAtOnce));
    ASSERT_TRUE(wait_for_text(session, "hugo serve berhenti (exit status: 255).")) << preview_text(session);
    const std::string text = preview_text(session);
    EXPECT_EQ(text.rfind("hugo serve berhenti (exit status: 255).\n\n", 0), 0u) << text;
    EXPECT_NE(text.find("127.0.0.1:" + std::to_string(kPort) + ": bind: address already in use"), std::string::npos) << text;
    expect_plain_page(session);
    EXPECT_EQ(other.connections(), 0);
    // Hugo's own words still reach the program's standard error.
    EXPECT_NE(err.text().find("address already in use"), std::string::npos);
    EXPECT_FALSE(session.screenshot("preview-port-taken", kLabel).empty());
    EXPECT_FALSE(notice_shown(session));

    other.stop();
    ASSERT_NO_FATAL_FAILURE(close_preview(opened));
    EXPECT_EQ(processes_in(root), std::vector<pid_t>{});
    EXPECT_EQ(other.connections(), 0);
}

// A site that hugo cannot serve: the window shows hugo's error, as text, and
// keeps it until the user closes the window.
TEST_F(Preview, ABrokenConfigShowsHugosError) {
    ASSERT_NO_FATAL_FAILURE(start(page::make_project("<b>rusak&amp;")));
    page::write(root + "/config.toml", "baseURL = [\n");

    PreviewServer opened;
    ASSERT_FALSE(port_accepts());
    ASSERT_NO_FATAL_FAILURE(start_preview(opened, Server::EndsAtOnce));
    ASSERT_TRUE(wait_for_text(session, "hugo serve berhenti (exit status: 255).")) << preview_text(session);
    const std::string text = preview_text(session);
    EXPECT_EQ(text.rfind("hugo serve berhenti (exit status: 255).\n\n", 0), 0u) << text;
    EXPECT_NE(text.find("Error: \"" + root + "/config.toml:1:11\": unmarshal failed"), std::string::npos) << text;
    expect_plain_page(session);
    EXPECT_FALSE(session.screenshot("preview-broken-config", kLabel).empty());

    // It stays while the user reads it.
    for (int i = 0; i < 10; ++i) session.pump();
    EXPECT_EQ(preview_text(session), text);
    ASSERT_NO_FATAL_FAILURE(close_preview(opened));
    EXPECT_EQ(processes_in(root), std::vector<pid_t>{});
}

// The server ends while its site is shown: the window then says so.
TEST_F(Preview, AServerThatEndsWhileShownLeavesItsEnd) {
    ASSERT_NO_FATAL_FAILURE(start(make_site()));

    PreviewServer opened;
    ASSERT_NO_FATAL_FAILURE(open_preview(opened));
    ASSERT_EQ(::kill(opened.server, SIGKILL), 0);
    ASSERT_TRUE(wait_for_text(session, "hugo serve berhenti (signal: 9 (SIGKILL)).\n\n")) << preview_text(session);
    EXPECT_NE(preview_text(session).find("Web Server is available at " + kAddress), std::string::npos);
    expect_plain_page(session);
    ASSERT_NO_FATAL_FAILURE(close_preview(opened));
}

// ---- a program killed while its preview shows ----

// Tells the held preview below which site to open and where to name its server.
constexpr const char* kHeldRootVariable = "RUVO_TEST_HELD_PREVIEW_ROOT";
constexpr const char* kHeldReportVariable = "RUVO_TEST_HELD_PREVIEW_REPORT";

// Run only by the test below, in a process of its own: the real start-up on a
// site, the preview opened from the page and shown, and then nothing until the
// process is killed (or, at the latest, gives up).
TEST(KilledProgram, DISABLED_HoldsAPreviewUntilKilled) {
    const char* root = g_getenv(kHeldRootVariable);
    const char* report = g_getenv(kHeldReportVariable);
    if (root == nullptr || report == nullptr) GTEST_SKIP() << "run by KilledProgram.LeavesNoServerOnThePort";
    Session session{false};
    ASSERT_NO_FATAL_FAILURE(page::start_on(session, root));
    page::click(session, "#hugo-live");
    ASSERT_TRUE(wait_for_site(session)) << "the preview never showed the site";
    const std::vector<pid_t> servers = hugo_children();
    ASSERT_EQ(servers.size(), 1u);
    page::write(std::string(report) + ".part", std::to_string(servers[0]));
    ASSERT_EQ(::rename((std::string(report) + ".part").c_str(), report), 0);
    // Outlives the patience of the test that kills it.
    session.run_for(2 * patience());
}

// Whether a process is there and not a zombie.
bool running(pid_t pid) {
    const std::string stat = read_file_bytes("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && stat.compare(close + 2, 1, "Z") != 0;
}

TEST(KilledProgram, LeavesNoServerOnThePort) {
    ASSERT_FALSE(port_accepts()) << "port " << kPort << " is taken already";
    const std::string root = make_site();
    const std::string report = make_temp_dir("ruvo-held-preview") + "/server";
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';

    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        // Never outlives the test, whatever happens to it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::setenv(kHeldRootVariable, root.c_str(), 1);
        ::setenv(kHeldReportVariable, report.c_str(), 1);
        ::execl(self, self, "--gtest_filter=KilledProgram.DISABLED_HoldsAPreviewUntilKilled",
                "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
        ::_exit(127);
    }

    // The program shows its preview, served on the port.
    pid_t server = -1;
    int status = 0;
    const auto give_up = std::chrono::steady_clock::now() + patience();
    while (server < 0 && std::chrono::steady_clock::now() < give_up) {
        const std::string named = read_file_bytes(report);
        if (!named.empty()) {
            server = static_cast<pid_t>(std::stol(named));
        } else if (::waitpid(program, &status, WNOHANG) == program) {
            break;
        } else {
            ::usleep(50000);
        }
    }
    ASSERT_GT(server, 0) << "the program never showed its preview";
    EXPECT_TRUE(port_accepts());

    ASSERT_EQ(::kill(program, SIGKILL), 0);
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    // The server goes with the program, and the port is free again.
    const auto freed_by = std::chrono::steady_clock::now() + patience();
    while ((running(server) || port_accepts()) && std::chrono::steady_clock::now() < freed_by) ::usleep(20000);
    EXPECT_FALSE(running(server)) << "the server outlived the program";
    EXPECT_FALSE(port_accepts()) << "the port is still taken";
    if (running(server)) ::kill(server, SIGKILL);
}

}  // namespace
}  // namespace ruvo::browser
