// The session-wide lock: exchanges of threads and processes never interleave
// on a key, a dead holder frees the lock, and an unsafe lock place is refused.
#include <hidapi.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "named_lock.h"
#include "sim_fixture.h"
#include "vexlan.h"

namespace k5test {
namespace {

using namespace std::chrono_literals;

constexpr int kWorkers = 4;
constexpr int kExchangesEach = 20;

int LockedExchange(const std::string& path) {
    unsigned char request[8] = {0, CmdGetVersion, 1, 2, 3, 4};
    unsigned char answer[4];
    return Hanldetransfe(path.c_str(), request, 5, answer, 4, ReportSize);
}

// What the lock prevents: the same exchange straight through hidapi.
void UnlockedExchange(const std::string& path) {
    hid_device* device = hid_open_path(path.c_str());
    if (device == nullptr) return;
    unsigned char report[ReportSize] = {ReportIdRequest, CmdGetVersion, 1, 2, 3, 4};
    hid_send_feature_report(device, report, sizeof report);
    report[0] = ReportIdAnswer;
    hid_get_feature_report(device, report, sizeof report);
    hid_close(device);
}

// A second process that holds the lock until told to let go, or is killed.
class LockHolder {
public:
    LockHolder() {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            auto lock = k5::platform::NamedLock::Acquire("ex_sim");
            char byte = lock ? 'y' : 'n';
            (void)!write(ready[1], &byte, 1);
            (void)!read(release[0], &byte, 1);
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        char byte = 0;
        held_ = read(ready[0], &byte, 1) == 1 && byte == 'y';
        close(ready[0]);
    }
    ~LockHolder() {
        Release();
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    bool held() const { return held_; }
    void Release() {
        if (release_ >= 0) {
            (void)!write(release_, "x", 1);
            close(release_);
            release_ = -1;
        }
    }
    void Kill() {
        close(release_);
        release_ = -1;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

class DeviceLockTest : public SimTest {};

TEST_F(DeviceLockTest, ThreadsNeverInterleaveOnTheKey) {
    sim_.SetDelay(key_.id, 1ms);
    std::vector<std::future<int>> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.push_back(std::async(std::launch::async, [this] {
            int failures = 0;
            for (int i = 0; i < kExchangesEach; ++i) failures += LockedExchange(key_.path) != ErrNone;
            return failures;
        }));
    }
    for (auto& worker : workers) EXPECT_EQ(worker.get(), 0);
    EXPECT_EQ(sim_.Collisions(key_.id), 0u);
    EXPECT_EQ(Sent().size(), static_cast<std::size_t>(kWorkers * kExchangesEach));
}

TEST_F(DeviceLockTest, ProcessesNeverInterleaveOnTheKey) {
    sim_.SetDelay(key_.id, 1ms);
    std::vector<pid_t> children;
    for (int w = 0; w < kWorkers; ++w) {
        pid_t pid = fork();
        if (pid == 0) {
            int failures = 0;
            for (int i = 0; i < kExchangesEach; ++i) failures += LockedExchange(key_.path) != ErrNone;
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(sim_.Collisions(key_.id), 0u);
}

// Shows the collision count can fail the tests above: without the lock the
// same traffic does interleave.
TEST_F(DeviceLockTest, UnlockedTrafficCollides) {
    sim_.SetDelay(key_.id, 2ms);
    for (int round = 0; round < 10 && sim_.Collisions(key_.id) == 0; ++round) {
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkers; ++w) {
            workers.emplace_back([this] {
                for (int i = 0; i < kExchangesEach; ++i) UnlockedExchange(key_.path);
            });
        }
        for (auto& worker : workers) worker.join();
    }
    EXPECT_GT(sim_.Collisions(key_.id), 0u);
}

TEST_F(DeviceLockTest, ExchangeWaitsForAnotherHolder) {
    LockHolder holder;
    ASSERT_TRUE(holder.held());
    auto exchange = std::async(std::launch::async, [this] { return LockedExchange(key_.path); });
    EXPECT_EQ(exchange.wait_for(300ms), std::future_status::timeout) << "ran while another process held the lock";
    holder.Release();
    ASSERT_EQ(exchange.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(exchange.get(), ErrNone);
}

TEST_F(DeviceLockTest, KilledHolderDoesNotBlockTheNextExchange) {
    LockHolder holder;
    ASSERT_TRUE(holder.held());
    holder.Kill();
    auto exchange = std::async(std::launch::async, [this] { return LockedExchange(key_.path); });
    ASSERT_EQ(exchange.wait_for(10s), std::future_status::ready) << "a dead holder still blocks the lock";
    EXPECT_EQ(exchange.get(), ErrNone);
}

// A path that is not UTF-8 is refused before the lock is taken, so the
// refusal comes at once even while another process holds the lock.
TEST_F(DeviceLockTest, PathsThatAreNotUtf8NeverWaitForTheLock) {
    LockHolder holder;
    ASSERT_TRUE(holder.held());
    const char* const not_utf8[] = {
        "/dev/hidraw\xFF",              // no lead byte
        "/dev/hidraw\xC0\xAF",         // overlong '/'
        "/dev/hidraw\xE0\x80\xAF",    // overlong, three bytes
        "/dev/hidraw\xED\xA0\x80",    // a surrogate
        "/dev/hidraw\xF4\x90\x80\x80",  // past U+10FFFF
        "/dev/hidraw\xE2\x82",         // cut off
        "/dev/hidraw\x80",              // a lone continuation byte
    };
    for (const char* path : not_utf8) {
        SCOPED_TRACE(testing::PrintToString(std::string(path)));
        auto refused = std::async(std::launch::async, [path] {
            unsigned char request[2] = {0, CmdGetVersion};
            return Hanldetransfe(path, request, 1, nullptr, 0, ReportSize);
        });
        if (refused.wait_for(5s) != std::future_status::ready) {
            holder.Release();  // else the waiting exchange would never end
            FAIL() << "waited for the lock";
        }
        EXPECT_EQ(refused.get(), ErrOpen);
    }
}

// A valid path with multi-byte characters is no key, but it is not refused
// for its form: it waits for the lock like any other.
TEST_F(DeviceLockTest, ValidUtf8PathWaitsForTheLock) {
    LockHolder holder;
    ASSERT_TRUE(holder.held());
    auto exchange = std::async(std::launch::async, [] {
        unsigned char request[2] = {0, CmdGetVersion};
        return Hanldetransfe("/dev/hidraw\xC3\xA9\xF0\x9F\x94\x91", request, 1, nullptr, 0, ReportSize);
    });
    EXPECT_EQ(exchange.wait_for(300ms), std::future_status::timeout);
    holder.Release();
    ASSERT_EQ(exchange.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(exchange.get(), ErrOpen);
}

class UnsafeLockPlace : public DeviceLockTest {
protected:
    std::string directory_ = k5::platform::NamedLockDirectory();
    std::string file_ = directory_ + "/ex_sim";
};

TEST_F(UnsafeLockPlace, PlacesOthersCanWriteAreRefused) {
    const struct {
        const char* name;
        std::string path;
        mode_t wider, own;
    } cases[] = {
        {"lock directory", directory_, 0777, 0700},
        {"lock file", file_, 0666, 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(LockedExchange(key_.path), ErrNone);
        ASSERT_EQ(chmod(c.path.c_str(), c.wider), 0);
        EXPECT_EQ(LockedExchange(key_.path), ErrOpen);
        ASSERT_EQ(chmod(c.path.c_str(), c.own), 0);
        EXPECT_EQ(LockedExchange(key_.path), ErrNone);
    }
}

TEST_F(UnsafeLockPlace, SymlinkInPlaceOfTheLockIsNotFollowed) {
    std::string target = directory_ + "/elsewhere";
    unlink(file_.c_str());
    ASSERT_EQ(symlink(target.c_str(), file_.c_str()), 0);
    EXPECT_EQ(LockedExchange(key_.path), ErrOpen);
    struct stat st {};
    EXPECT_NE(lstat(target.c_str(), &st), 0) << "the lock followed a symlink";
    unlink(file_.c_str());
    EXPECT_EQ(LockedExchange(key_.path), ErrNone);
}

}  // namespace
}  // namespace k5test
