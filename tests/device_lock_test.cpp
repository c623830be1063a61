// The session-wide lock: exchanges of threads and processes never interleave
// on a key, a dead holder frees the lock, and an unsafe lock place is refused.
#include <hidapi.h>
#include <linux/capability.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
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

// Waits for a child's exit; one still running at the deadline is killed.
bool ExitsCleanlyWithin(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs `body` in a child without the capabilities that let root past file
// modes, so the modes count as they do for any other user; true when the
// body returned true.
bool HoldsWithoutOverridingModes(const std::function<bool()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[2]{};
        if (syscall(SYS_capget, &header, caps) != 0) _exit(2);
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            caps[cap / 32].effective &= ~(1u << (cap % 32));
        }
        if (syscall(SYS_capset, &header, caps) != 0) _exit(2);
        _exit(body() ? 0 : 1);
    }
    return ExitsCleanlyWithin(pid, 10s);
}

// Whether some descriptor of this process is open on `path`.
bool OpenHere(const std::string& path) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == path) return true;
    }
    return false;
}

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

// A child forked while its parent holds the lock shares the parent's open
// lock file; were it to keep that copy, a holder killed afterwards would leave
// the lock taken for as long as the child lives.
TEST_F(DeviceLockTest, KilledHolderWithAForkedChildStillAliveDoesNotBlock) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        setpgid(0, 0);
        auto lock = k5::platform::NamedLock::Acquire("ex_sim");
        if (fork() == 0) {
            pause();
            _exit(0);
        }
        (void)!write(ready[1], lock ? "y" : "n", 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    ASSERT_EQ(byte, 'y');
    // The holder's child lives on in the holder's process group, killed last.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    auto exchange = std::async(std::launch::async, [this] { return LockedExchange(key_.path); });
    const bool ran = exchange.wait_for(10s) == std::future_status::ready;
    kill(-holder, SIGKILL);
    EXPECT_TRUE(ran) << "the holder's child kept the lock";
    EXPECT_EQ(exchange.get(), ErrNone);
}

// The child of a fork made while another thread is inside the library gets
// a copy of whatever the library held at that moment; its own exchanges must
// still run, and so must every other process's.
TEST_F(DeviceLockTest, ChildForkedWhileAnotherThreadIsInsideTheLibraryCanExchange) {
    const std::string key = key_.path;
    const struct {
        const char* name;
        std::function<void()> call;
    } busy[] = {
        {"listing devices", [] {
             char found[260];
             FindPort(0, found);
         }},
        {"exchanging under the lock", [&key] { LockedExchange(key); }},
    };
    for (const auto& b : busy) {
        SCOPED_TRACE(b.name);
        std::atomic<bool> stop{false};
        std::thread worker([&stop, &b] {
            while (!stop) b.call();
        });
        bool all_exchanged = true;
        for (int child = 0; child < 10 && all_exchanged; ++child) {
            pid_t pid = fork();
            if (pid == 0) _exit(LockedExchange(key) == ErrNone ? 0 : 1);
            all_exchanged = ExitsCleanlyWithin(pid, 5s);
        }
        stop = true;
        worker.join();
        EXPECT_TRUE(all_exchanged) << "a child hung or failed";
        EXPECT_EQ(LockedExchange(key), ErrNone);
    }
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
    struct Place {
        const char* name;
        std::string path;
        mode_t own;  // the mode it is made with
    };

    std::vector<Place> Places() const { return {{"lock directory", directory_, 0700}, {"lock file", file_, 0600}}; }

    // The permission bits of path, not following a symlink; all ones when it
    // is missing.
    static mode_t ModeOf(const std::string& path) {
        struct stat st {};
        return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : static_cast<mode_t>(-1);
    }

    std::string directory_ = k5::platform::NamedLockDirectory();
    std::string file_ = directory_ + "/ex_sim";
};

// A lock file removed while it is held (a clean-up, a user's rm) must not
// split the waiters: one still waiting on the removed file finds, once it
// has it, that the name holds another file, and waits for that one.
TEST_F(UnsafeLockPlace, WaiterOnARemovedLockFileWaitsForItsSuccessor) {
    LockHolder first;
    ASSERT_TRUE(first.held());
    auto exchange = std::async(std::launch::async, [this] { return LockedExchange(key_.path); });
    for (int i = 0; i < 500 && !OpenHere(file_); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(OpenHere(file_)) << "the exchange never opened the lock file";
    ASSERT_EQ(unlink(file_.c_str()), 0);
    LockHolder second;
    ASSERT_TRUE(second.held());
    first.Release();
    EXPECT_EQ(exchange.wait_for(300ms), std::future_status::timeout)
        << "ran on the removed file while its successor was held";
    second.Release();
    ASSERT_EQ(exchange.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(exchange.get(), ErrNone);
}

// Every mode a private lock directory or file of the user's can have short of
// the owner's own bits: as a restrictive umask leaves it, or a process killed
// between making it and setting its mode, or a user's chmod.
constexpr mode_t kShortModes[] = {0000, 0100, 0200, 0300, 0400, 0500, 0600};

// A first lock made under a restrictive umask must serve every later one; a
// child without root's overrides sees the modes as any user would.
TEST_F(UnsafeLockPlace, RestrictiveUmaskLeavesAUsableLockPlace) {
    for (mode_t left : kShortModes) {
        const mode_t mask = 0777 & ~left;
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << mask);
        unlink(file_.c_str());
        ASSERT_EQ(rmdir(directory_.c_str()), 0);
        const bool exchanged = HoldsWithoutOverridingModes([this, mask] {
            umask(mask);
            return LockedExchange(key_.path) == ErrNone && LockedExchange(key_.path) == ErrNone;
        });
        EXPECT_TRUE(exchanged);
        for (const Place& place : Places()) EXPECT_EQ(ModeOf(place.path), place.own) << place.name;
    }
}

// Found from the user id alone, at a place no other user can make first:
// the runtime directory only while it is the user's own and private, else a
// directory in the user's home.
TEST_F(UnsafeLockPlace, LockPlaceLeavesARuntimeDirectoryThatIsNotPrivate) {
    const std::string runtime = "/run/user/" + std::to_string(geteuid());
    const std::string away = runtime + ".away";
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    const std::string home = user->pw_dir;
    struct stat st {};
    if (stat(home.c_str(), &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 022) != 0) {
        GTEST_SKIP() << home << " is not a home only its user can write";
    }
    ASSERT_EQ(directory_, runtime + "/k5-locks");
    struct Case {
        const char* name;
        std::function<bool()> make, undo;
        bool needs_another_id = false;
    } cases[] = {
        {"readable by others", [&] { return chmod(runtime.c_str(), 0755) == 0; },
         [&] { return chmod(runtime.c_str(), 0700) == 0; }},
        {"missing", [&] { return rename(runtime.c_str(), away.c_str()) == 0; },
         [&] { return rename(away.c_str(), runtime.c_str()) == 0; }},
        {"a symlink to a private directory",
         [&] { return rename(runtime.c_str(), away.c_str()) == 0 && symlink(away.c_str(), runtime.c_str()) == 0; },
         [&] { return unlink(runtime.c_str()) == 0 && rename(away.c_str(), runtime.c_str()) == 0; }},
        {"another user's", [&] { return chown(runtime.c_str(), geteuid() + 1, static_cast<gid_t>(-1)) == 0; },
         [&] { return chown(runtime.c_str(), geteuid(), static_cast<gid_t>(-1)) == 0; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.make()) {
            // A user namespace that maps one id alone has no other user to give it to.
            if (c.needs_another_id) continue;
            FAIL() << "cannot set the case up";
        }
        EXPECT_EQ(k5::platform::NamedLockDirectory(), home + "/.k5-locks");
        ASSERT_TRUE(c.undo());
        EXPECT_EQ(k5::platform::NamedLockDirectory(), runtime + "/k5-locks");
    }
}

// A lock directory or file of the user's that gives nobody else access but
// lacks some of the owner's own bits must not refuse every later lock (both
// libraries share the lock's code): it gets its mode back.
TEST_F(UnsafeLockPlace, LockPlaceShortOfItsOwnersBitsIsMadeUsableAgain) {
    for (const Place& place : Places()) {
        for (mode_t mode : kShortModes) {
            SCOPED_TRACE(testing::Message() << place.name << " at mode " << std::oct << mode);
            ASSERT_EQ(LockedExchange(key_.path), ErrNone);
            ASSERT_EQ(chmod(place.path.c_str(), mode), 0);
            EXPECT_TRUE(HoldsWithoutOverridingModes([this] { return LockedExchange(key_.path) == ErrNone; }));
            EXPECT_EQ(ModeOf(place.path), place.own);
        }
    }
}

// A place that gives others any access is refused and keeps its mode, also
// one short of the owner's own bits: no lock widens or hides what others were
// given.
TEST_F(UnsafeLockPlace, PlacesOthersMayUseAreRefusedAsTheyAre) {
    for (const Place& place : Places()) {
        for (mode_t wider : {0777, 0070, 0001}) {
            SCOPED_TRACE(testing::Message() << place.name << " at mode " << std::oct << wider);
            ASSERT_EQ(LockedExchange(key_.path), ErrNone);
            ASSERT_EQ(chmod(place.path.c_str(), wider), 0);
            EXPECT_EQ(LockedExchange(key_.path), ErrOpen);
            EXPECT_EQ(ModeOf(place.path), wider);
            ASSERT_EQ(chmod(place.path.c_str(), place.own), 0);
            EXPECT_EQ(LockedExchange(key_.path), ErrNone);
        }
    }
}

// Neither a symlink in place of the lock directory nor another user's
// directory there gets its mode mended: both are refused as they are.
TEST_F(UnsafeLockPlace, LockDirectoryThatIsNotOursKeepsItsMode) {
    const std::string away = directory_ + ".away";
    struct Case {
        const char* name;
        std::function<bool()> make, undo;
        std::string shut;  // the directory left at mode 0000
        bool needs_another_id = false;
    } cases[] = {
        {"a symlink to a private directory",
         [&] { return rename(directory_.c_str(), away.c_str()) == 0 && symlink(away.c_str(), directory_.c_str()) == 0; },
         [&] { return unlink(directory_.c_str()) == 0 && rename(away.c_str(), directory_.c_str()) == 0; }, away},
        {"another user's", [&] { return chown(directory_.c_str(), geteuid() + 1, static_cast<gid_t>(-1)) == 0; },
         [&] { return chown(directory_.c_str(), geteuid(), static_cast<gid_t>(-1)) == 0; }, directory_, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(LockedExchange(key_.path), ErrNone);
        if (!c.make()) {
            // A user namespace that maps one id alone has no other user to give it to.
            if (c.needs_another_id) continue;
            FAIL() << "cannot set the case up";
        }
        ASSERT_EQ(chmod(c.shut.c_str(), 0000), 0);
        EXPECT_EQ(LockedExchange(key_.path), ErrOpen);
        EXPECT_EQ(ModeOf(c.shut), 0u) << "the lock mended a directory that is not its own";
        ASSERT_EQ(chmod(c.shut.c_str(), 0700), 0);
        ASSERT_TRUE(c.undo());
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
