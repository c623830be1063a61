// Running COMMAND under supervision: k5sim waits for it and passes on the
// signals meant to end it, so that a terminal's Ctrl-C or a test runner's
// SIGTERM reach COMMAND and k5sim still gets to clean up.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace k5sim {

// Blocks the supervisor's signals in the calling thread and in every thread
// and child it starts later, so that only AwaitExit takes them.
void BlockSupervisorSignals();

struct Spawned {
    pid_t pid = -1;
    int error = 0;  // errno when COMMAND could not be started
};

// Starts COMMAND (searched on PATH) in a process group of its own, with no
// signal blocked. It gets SIGKILL when the calling thread ends, k5sim dying
// say, so the caller must be a thread that outlives it.
Spawned SpawnCommand(const std::vector<std::string>& argv, const std::vector<std::string>& environment);

// While it lives, the group of COMMAND is the foreground group of the
// terminal on stdin, if k5sim's parent's group held it: an interactive COMMAND
// can then read the terminal (a background group is stopped by SIGTTIN), and
// the terminal's Ctrl-C reaches it directly. Gives the terminal back at the end.
class TerminalHandover {
public:
    explicit TerminalHandover(pid_t group);
    ~TerminalHandover();
    TerminalHandover(const TerminalHandover&) = delete;
    TerminalHandover& operator=(const TerminalHandover&) = delete;

private:
    pid_t previous_ = -1;
};

// Waits until the child `pid` has ended, passing termination signals on to
// `forward_to` (a pid, or a negated process group) meanwhile. The child is
// left unreaped, so its pid -- and process group id -- cannot be reused yet.
void AwaitExit(pid_t pid, pid_t forward_to);

// Reaps the child: its exit status, or 128 + the number of the signal that
// killed it, as shells report it; kSimFailed if it cannot be reaped.
int Reap(pid_t pid);

}  // namespace k5sim
