#include "launcher/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "launcher/exit_codes.h"

namespace k5sim {
namespace {

sigset_t SupervisorSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, signal);
    return set;
}

std::vector<char*> CStrings(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// In the forked child, so only async-signal-safe calls; an exec failure's
// errno goes back through `error_fd`.
[[noreturn]] void ExecCommand(char* const* argv, char* const* environment, pid_t parent, int error_fd) {
    setpgid(0, 0);
    // Should k5sim die, COMMAND must not run on against devices nobody serves.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(kCommandNotRun);  // it died before the line above
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execvpe(argv[0], argv, environment);
    const int error = errno;
    (void)!write(error_fd, &error, sizeof error);  // a pipe with room: cannot fail
    _exit(kCommandNotRun);
}

// From a background group tcsetpgrp raises SIGTTOU, unless it is ignored.
void SetForegroundGroup(pid_t group) {
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTTOU, &ignore, &previous);
    tcsetpgrp(STDIN_FILENO, group);
    sigaction(SIGTTOU, &previous, nullptr);
}

}  // namespace

void BlockSupervisorSignals() {
    const sigset_t set = SupervisorSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

Spawned SpawnCommand(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    const auto args = CStrings(argv);
    const auto env = CStrings(environment);
    int error_pipe[2];
    if (pipe2(error_pipe, O_CLOEXEC) != 0) return {-1, errno};
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) ExecCommand(args.data(), env.data(), parent, error_pipe[1]);
    const int fork_error = errno;
    close(error_pipe[1]);
    if (pid < 0) {
        close(error_pipe[0]);
        return {-1, fork_error};
    }
    setpgid(pid, pid);  // here too, so the group exists before any signal is passed on to it
    // The pipe closes unread at a successful exec.
    int error = 0;
    ssize_t got;
    while ((got = read(error_pipe[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(error_pipe[0]);
    if (got != static_cast<ssize_t>(sizeof error)) return {pid, 0};
    Reap(pid);
    return {-1, error};
}

TerminalHandover::TerminalHandover(pid_t group) {
    // Only a k5sim in the foreground hands the terminal on; one started in
    // the background must not take it from the shell.
    if (!isatty(STDIN_FILENO) || tcgetpgrp(STDIN_FILENO) != getpgid(getppid())) return;
    previous_ = tcgetpgrp(STDIN_FILENO);
    SetForegroundGroup(group);
    // COMMAND may have read the terminal before it was its own, and stopped.
    kill(-group, SIGCONT);
}

TerminalHandover::~TerminalHandover() {
    if (previous_ > 0) SetForegroundGroup(previous_);
}

void AwaitExit(pid_t pid, pid_t forward_to) {
    const sigset_t set = SupervisorSignals();
    while (true) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return;
        if (info.si_pid == pid) return;
        const int signal = sigwaitinfo(&set, nullptr);
        if (signal > 0 && signal != SIGCHLD) {
            kill(forward_to, signal);
            kill(forward_to, SIGCONT);  // a stopped process would leave it pending
        }
    }
}

int Reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return kSimFailed;
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

}  // namespace k5sim
