#include "site/hugo_live.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/site_layout.hpp"
#include "support/stream_out.hpp"

namespace ruvo {
namespace {

constexpr std::string_view kLabel = "hugo-live";
// The address hugo itself announces and rewrites the site's links to, so the
// preview's links and its reload script stay on the page's own origin.
std::string preview_address() { return "http://localhost:" + std::to_string(kPreviewPort) + "/"; }

// The page of a server that ended by itself: how it ended and its last lines,
// as plain text.
std::string ended_page(const ServerReport& report) {
    std::string text = "hugo serve berhenti (" + report.end_status.value_or("") + ").\n";
    if (!report.last_lines.empty()) text += "\n";
    for (const std::string& line : report.last_lines) text += line + "\n";
    return text;
}

}  // namespace

void stop_hugo_on_close(WindowEvent event, ServerWatch& server) {
    if (event != WindowEvent::CloseRequested && event != WindowEvent::Destroyed) return;
    const std::optional<pid_t> child = server.running_child();
    if (!child) return;

    write_out(stdout, "Window ditutup. Menghentikan Hugo (PID: " + std::to_string(static_cast<unsigned>(*child)) +
                      ")...\n");
    if (const Status stopped = server.end(); !stopped) {
        write_out(stderr, "Gagal kill process: " + stopped.error() + "\n");
        return;
    }
    write_out(stdout, "Hugo berhasil dihentikan.\n");
}

Status hugo_live(AppHandle& app, std::string_view hugo_root_path) {
    if (app.window_exists(kLabel)) {
        return fail("Gagal membuka window hugo live: " + label_in_use_text(kLabel));
    }
    const auto start_failure = [](std::string_view reason) {
        return fail("Gagal menjalankan 'hugo serve': " + std::string(reason));
    };

    // A fixed port: hugo then refuses a taken one instead of serving elsewhere
    // while the window shows whatever holds this address.
    static const std::vector<std::string> kArguments = {"serve", "--port", std::to_string(kPreviewPort)};
    // The server leads a process group of its own, so that closing the preview
    // ends everything it started, and it is killed when the program ends in any
    // way (an interrupt from the terminal, a crash, a kill): no server outlives
    // the program and holds the port. Its output comes to us, to be passed on
    // and to tell the window when it serves and why it ended.
    ChildSetup setup;
    setup.program = "hugo";
    setup.arguments = &kArguments;
    setup.working_folder = hugo_root_path;
    setup.own_process_group = true;
    setup.end_with_parent = true;
    Result<PipedChild> started = spawn_piped_child(setup);
    if (!started) return start_failure(started.error());
    const pid_t child = started->pid;

    ServerWatchSetup watched;
    watched.child = child;
    watched.output = std::move(started->output);
    watched.error = std::move(started->error);
    watched.serving_line = "Web Server is available at";
    auto watch = ServerWatch::start(std::move(watched));
    if (!watch) {
        (void)kill_and_reap(child);
        return start_failure(watch.error());
    }
    const std::shared_ptr<ServerWatch> server = std::move(*watch);

    WindowRequest request;
    request.label = std::string(kLabel);
    request.url = preview_address();
    request.title = "Hugo Live";
    request.width = 1366;
    request.height = 768;
    request.server = ServingChild{server, "Menunggu hugo serve ...", ended_page};
    Status opened = app.create_window(request, [server](WindowEvent event) { stop_hugo_on_close(event, *server); });
    if (!opened) {
        // Ended here; a handler the shell may still hold finds it ended.
        (void)server->end();
        return fail("Gagal membuka window hugo live: " + opened.error());
    }
    return success();
}

}  // namespace ruvo
