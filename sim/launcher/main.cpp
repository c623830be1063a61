// k5sim: runs a command in a private world where emulated K5 keys are hidraw
// devices, reached through the kernel exactly as real keys are.
//
// The outer process only makes the scratch directory, waits and cleans up;
// the inner one (its child) makes the private namespaces, builds the machine,
// runs COMMAND and takes everything down again.
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <array>
#include <cstring>
#include <string>
#include <memory>

#include "launcher/emulation.h"
#include "launcher/exit_codes.h"
#include "launcher/files.h"
#include "launcher/namespaces.h"
#include "launcher/options.h"
#include "launcher/process.h"
#include "launcher/sim_error.h"

extern char** environ;

namespace k5sim {
namespace {

constexpr const char* kPreloadName = "libk5sim_sgio.so";

// The preload library beside k5sim (in the build tree), else where an
// installed k5sim has it.
std::string PreloadLibrary() {
    std::array<char, 4096> self{};
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0) ThrowSystemError("cannot find k5sim's own executable");
    std::string directory(self.data(), static_cast<std::size_t>(length));
    directory.erase(directory.rfind('/'));
    for (const std::string& candidate : {directory + "/" + kPreloadName,
                                         directory + "/" + K5SIM_INSTALLED_PRELOAD_DIR + "/" + kPreloadName}) {
        if (access(candidate.c_str(), R_OK) == 0) return candidate;
    }
    throw SimError(std::string("cannot find ") + kPreloadName + " beside " + directory);
}

std::vector<std::string> CommandEnvironment(const std::string& control_path, const std::string& preload) {
    std::vector<std::string> environment;
    std::string preloads = preload;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        if (text.starts_with("LD_PRELOAD=")) {
            preloads += ":" + std::string(text.substr(std::strlen("LD_PRELOAD=")));
        } else if (!text.starts_with("SYSTEMD_DEVICE_VERIFY_SYSFS=") && !text.starts_with("K5SIM_CONTROL=")) {
            environment.emplace_back(text);
        }
    }
    // libudev refuses a /sys that is not sysfs unless told not to check.
    environment.push_back("SYSTEMD_DEVICE_VERIFY_SYSFS=0");
    environment.push_back("K5SIM_CONTROL=" + control_path);
    // SG_IO on an emulated disk needs a hand to cross FUSE.
    environment.push_back("LD_PRELOAD=" + preloads);
    return environment;
}

std::unique_ptr<Emulation> BuildMachine(const Options& options, const std::string& scratch) {
    EnterPrivateNamespaces();
    MountTmpfs(scratch, "mode=0700");
    PrivatizeLockDirectory();
    return std::make_unique<Emulation>(scratch, options);
}

int RunCommand(const Options& options, const Emulation& emulation, const std::string& preload) {
    const Spawned command = SpawnCommand(options.command, CommandEnvironment(emulation.ControlPath(), preload));
    if (command.error != 0) {
        std::fprintf(stderr, "k5sim: cannot run %s: %s\n", options.command[0].c_str(), std::strerror(command.error));
        return command.error == ENOENT ? kCommandNotFound : kCommandNotRun;
    }
    {
        const TerminalHandover terminal(command.pid);
        AwaitExit(command.pid, -command.pid);
    }
    // Whatever COMMAND left running in its group would keep devices open.
    kill(-command.pid, SIGKILL);
    return Reap(command.pid);
}

int RunInside(const Options& options, const std::string& scratch) {
    std::unique_ptr<Emulation> emulation;
    std::string preload;
    try {
        preload = PreloadLibrary();
        emulation = BuildMachine(options, scratch);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "k5sim: %s\n", e.what());
        return kSimFailed;
    }
    const int status = RunCommand(options, *emulation, preload);
    if (!emulation->Stop()) {
        std::fprintf(stderr, "k5sim: a process outside COMMAND's group still holds an emulated device open\n");
        std::_Exit(status);
    }
    return status;
}

int RunOutside(const Options& options) {
    char scratch[] = "/tmp/k5sim.XXXXXX";
    if (mkdtemp(scratch) == nullptr) {
        std::perror("k5sim: cannot make a scratch directory");
        return kSimFailed;
    }
    BlockSupervisorSignals();
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("k5sim: cannot fork");
        rmdir(scratch);
        return kSimFailed;
    }
    if (child == 0) {
        // Its own group, so a terminal's signal reaches it once, through the
        // parent; and it hears of the parent's death, to end COMMAND then.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) std::_Exit(kSimFailed);
        std::exit(RunInside(options, scratch));
    }
    AwaitExit(child, child);
    const int status = Reap(child);
    rmdir(scratch);
    return status;
}

}  // namespace
}  // namespace k5sim

int main(int argc, char** argv) {
    k5sim::Options options;
    try {
        options = k5sim::ParseOptions(argc, argv);
    } catch (const k5sim::SimError& e) {
        std::fprintf(stderr, "k5sim: %s\n%s", e.what(), k5sim::kUsage);
        return k5sim::kSimFailed;
    }
    if (options.help) {
        std::fputs(k5sim::kUsage, stdout);
        return 0;
    }
    return k5sim::RunOutside(options);
}
