// The device object's start: what it needs of the system, the two messages
// when a part is missing, and a device object without its HID layer.
//
// Each case runs in a child with a mount namespace of its own, in which the
// missing part is covered up; the global object of the test has long been
// built, so each case builds a device object of its own there.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "k5.h"
#include "sim_fixture.h"

namespace k5test {
namespace {

constexpr int kUnansweredCommand = 0x7F;

struct Start {
    bool covered = false;  // the part could be covered up
    int loaded = -1;
    bool setup_api = false, hid = false;
    int find_port = 0, exchange = 0;
    std::string message;
};

std::string ReadAll(int fd) {
    std::string text;
    char chunk[512];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(got));
    return text;
}

// Covers the part up, builds a device object with standard error caught,
// and reports what it found.
Start StartWithout(const std::function<bool()>& cover, const std::string& key_path) {
    int results[2], messages[2];
    if (pipe(results) != 0 || pipe(messages) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(results[0]);
        close(messages[0]);
        const bool covered = unshare(CLONE_NEWNS) == 0 &&
                             mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 && cover();
        std::string report = covered ? "1" : "0";
        if (covered) {
            dup2(messages[1], STDERR_FILENO);
            const K5 device;
            close(STDERR_FILENO);
            char found[K5::kPathBufferSize];
            unsigned char data[2];
            report += " " + std::to_string(device.LibrariesLoaded) + " " + std::to_string(device.SetupApiModule) +
                      " " + std::to_string(device.HidModule) + " " + std::to_string(device.FindPort(0, found)) + " " +
                      std::to_string(device.GetBufNoCarry(kUnansweredCommand, data, 2, key_path.c_str()));
        }
        (void)!write(results[1], report.data(), report.size());
        _exit(0);
    }
    close(results[1]);
    close(messages[1]);
    Start start;
    start.message = ReadAll(messages[0]);
    const std::string report = ReadAll(results[0]);
    close(messages[0]);
    close(results[0]);
    waitpid(pid, nullptr, 0);
    int covered = 0, setup_api = 0, hid = 0;
    std::sscanf(report.c_str(), "%d %d %d %d %d %d", &covered, &start.loaded, &setup_api, &hid, &start.find_port,
                &start.exchange);
    start.covered = covered != 0;
    start.setup_api = setup_api != 0;
    start.hid = hid != 0;
    return start;
}

bool CoverClassDirectories() { return mount("none", "/sys/class", "tmpfs", 0, nullptr) == 0; }

bool CoverDriverList() {
    char empty[] = "/tmp/k5-no-devices.XXXXXX";
    const int fd = mkstemp(empty);
    if (fd < 0) return false;
    close(fd);
    const bool covered = mount(empty, "/proc/devices", nullptr, MS_BIND, nullptr) == 0;
    unlink(empty);
    return covered;
}

class K5LifeTest : public SimTest {};

TEST_F(K5LifeTest, MissingPartsAreReportedOnceAndNoKeyIsReached) {
    const struct {
        const char* name;
        bool (*cover)();
        bool setup_api;
        const char* message;
    } cases[] = {
        {"no HID interface list", CoverClassDirectories, false, "加载SetupApi动态库时错误。: 错误\n"},
        {"no HID driver", CoverDriverList, true, "加载hid动态库时错误。: 错误?\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Start start = StartWithout(c.cover, key_.path);
        if (!start.covered) GTEST_SKIP() << "cannot cover a part of the system up here";
        EXPECT_EQ(start.loaded, 0);
        EXPECT_EQ(start.setup_api, c.setup_api);
        EXPECT_FALSE(start.hid);
        EXPECT_EQ(start.message, c.message);
        EXPECT_EQ(start.find_port, ErrOpen);
        EXPECT_EQ(start.exchange, ErrSend);
    }
    EXPECT_TRUE(Sent().empty());
}

}  // namespace
}  // namespace k5test
