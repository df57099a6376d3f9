#pragma once
// Starting external programs: the one place that builds a child's argument list,
// working folder and standard streams, and the one set of ways to look at a
// child's end, to end it with its process group and to collect it, shared by
// the runner, the live preview and the watch of its server.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "support/posix_owners.hpp"
#include "support/result.hpp"

namespace ruvo {

inline constexpr std::string_view kNulInData = "nul byte found in provided data";

struct Pipe {
    OwnedFd read_end;
    OwnedFd write_end;
};

// A pipe for one of a child's streams. Both ends close on exec and neither
// lands on 0..2.
Status open_pipe(Pipe& pipe);

struct ChildSetup {
    std::string_view program;  // looked up on PATH when it holds no "/"
    const std::vector<std::string>* arguments = nullptr;
    std::string_view working_folder;
    // Standard streams: -1 inherits ours; otherwise the fd is duplicated onto it.
    bool input_from_null_device = false;
    int output_fd = -1;
    int error_fd = -1;
    // A session of its own: the child has no controlling terminal and so can
    // never stop the program waiting on a prompt nobody sees. The child also
    // leads a process group then.
    bool own_session = false;
    // A process group of its own, led by the child, in our session: everything
    // it starts can be ended together with it.
    bool own_process_group = false;
    // The child is killed (SIGKILL) when the thread that started it ends, which
    // for a child started on the main thread is the program's end in any way,
    // a crash or a kill included. A child whose parent is gone already by the
    // time it starts does not start at all.
    bool end_with_parent = false;
};

// The started child's process id, or the reason (an OS error text, or the NUL
// text) why nothing was started. Answers only once the program runs, or has
// failed to start (then it has been reaped).
Result<pid_t> spawn_child(const ChildSetup& setup);

// A started child whose standard output and error each go into a pipe of its
// own. Only the read ends are ours: our copies of the write ends are closed, so
// a read sees the end once the child, and all it started, have closed theirs.
struct PipedChild {
    pid_t pid = -1;
    OwnedFd output;
    OwnedFd error;
};

// spawn_child with the child's standard output and error on fresh pipes (this
// sets `output_fd` and `error_fd`). Answers the child and the read ends, or why
// nothing was started, as spawn_child does.
Result<PipedChild> spawn_piped_child(ChildSetup setup);

// A process descriptor of the child, readable once it has ended, so that its end
// can be waited on beside its streams; none (-1) where the system has none.
// Only for a child that is not yet collected, whose id cannot have been reused.
OwnedFd open_child_descriptor(pid_t child);

// Where a child stands, looked at without collecting it: its process id and its
// process group stay its own while it is running or ended.
struct ChildLook {
    enum State { Running, Ended, Collected } state = Running;
    int wait_status = 0;  // once Ended: as waitpid will give it
};

// Without a process descriptor, how often a wait looks for a child's end.
inline constexpr int kEndCheckMilliseconds = 100;

// The milliseconds from now until `when`, as a poll's timeout: never below 0.
int poll_timeout_until(std::chrono::steady_clock::time_point when);

// Looks at the child's end through its process descriptor `child_fd` where
// there is one (>= 0), else by its id. A child that cannot be looked at has
// been collected already (Collected).
ChildLook look_at_child(pid_t child, int child_fd = -1);

// Ends the whole process group that `child` leads, so that whatever it started
// goes with it: with a `grace`, SIGTERM first and as long as the grace for the
// child to end (woken by `child_fd` where there is one), then SIGKILL for
// whatever is left. The child is not collected. Only for a child that is not
// yet collected: until then the group's id cannot name anyone else.
Status end_group(pid_t child, int child_fd = -1,
                 std::chrono::milliseconds grace = std::chrono::milliseconds::zero());

// Waits for the child's end, repeating a wait that a signal interrupts, and
// collects it. Answers its wait status.
Result<int> reap_child(pid_t child);

// end_group without grace, then reap_child. A kill that failed is the answer,
// and nothing is reaped then.
Status kill_and_reap(pid_t child);

// How a child ended, from its wait status: "exit status: 1", "signal: 9 (SIGKILL)".
std::string wait_status_text(int wait_status);

}  // namespace ruvo
