// Opening a node by a caller's path has no effect beyond the open file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "device_file.h"

namespace {

using k5::platform::DeviceFile;

// A session leader without a terminal takes the first terminal it opens as
// its own unless told not to: a key path that names a terminal must not.
TEST(DeviceFile, ATerminalDoesNotBecomeTheProgramsTerminal) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminals here";
    const std::string terminal = ptsname(master);
    const pid_t pid = fork();
    if (pid == 0) {
        if (setsid() < 0) _exit(2);
        int outcome = 0;
        for (auto opener : {&DeviceFile::OpenReadWrite, &DeviceFile::OpenReadOnly}) {
            const DeviceFile file = opener(terminal);
            if (!file.valid()) _exit(3);
            const int own = open("/dev/tty", O_RDONLY | O_CLOEXEC);
            if (own >= 0 || errno != ENXIO) outcome = 1;
        }
        _exit(outcome);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the terminal became the program's own; 2, 3: setsid, open failed";
}

}  // namespace
