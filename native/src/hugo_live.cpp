#include "hugo_live.hpp"

#include <errno.h>
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "hugo.hpp"
#include "os_error.hpp"

namespace ruvo {
namespace {

constexpr std::string_view kLabel = "hugo-live";
// The address hugo itself announces and rewrites the site's links to, so the
// preview's links and its reload script stay on the page's own origin.
constexpr std::string_view kAddress = "http://localhost:1313/";

void print(std::FILE* stream, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

void kill_and_reap(pid_t child) {
    if (::kill(child, SIGKILL) != 0) return;
    int ignored = 0;
    wait_for_child(child, ignored);
}

}  // namespace

void stop_hugo_on_close(WindowEvent event, preview_child_slot& slot) {
    if (event != WindowEvent::CloseRequested && event != WindowEvent::Destroyed) return;
    std::lock_guard<std::mutex> held(slot.lock);
    if (!slot.child) return;
    const pid_t child = *slot.child;
    slot.child.reset();

    print(stdout, "Window ditutup. Menghentikan Hugo (PID: " + std::to_string(static_cast<unsigned>(child)) +
                      ")...\n");
    // The server alone, not a process group: it shares ours.
    if (::kill(child, SIGKILL) != 0) {
        print(stderr, "Gagal kill process: " + os_error_text(errno) + "\n");
        return;
    }
    int ignored = 0;
    wait_for_child(child, ignored);
    print(stdout, "Hugo berhasil dihentikan.\n");
}

Status hugo_live(AppHandle& app, std::string_view hugo_root_path) {
    if (app.window_exists(kLabel)) {
        return fail("Gagal membuka window hugo live: " + app.label_in_use_text(kLabel));
    }

    // The server keeps our streams and our session: its log belongs beside ours,
    // and an interrupt from the terminal ends it together with the program.
    static const std::vector<std::string> kArguments = {"serve"};
    ChildSetup setup;
    setup.program = "hugo";
    setup.arguments = &kArguments;
    setup.working_folder = hugo_root_path;
    Result<pid_t> child = spawn_child(setup);
    if (!child) return fail("Gagal menjalankan 'hugo serve': " + child.error());

    auto slot = std::make_shared<preview_child_slot>();
    slot->child = *child;

    WindowRequest request;
    request.label = std::string(kLabel);
    request.url = std::string(kAddress);
    request.title = "Hugo Live";
    request.width = 1366;
    request.height = 768;
    Status opened = app.create_window(request, [slot](WindowEvent event) { stop_hugo_on_close(event, *slot); });
    if (!opened) {
        // Taken back first, so a handler the shell may still hold can never signal
        // a process id that has been reaped and reused.
        {
            std::lock_guard<std::mutex> held(slot->lock);
            slot->child.reset();
        }
        kill_and_reap(*child);
        return fail("Gagal membuka window hugo live: " + opened.error());
    }
    return success();
}

}  // namespace ruvo
