// Ground for the tests of the bridge's device operations: vexlan traffic
// from another process, and the lock's scope as the key's traffic log and a
// second holder show it.
#pragma once

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "k5.h"
#include "sim_fixture.h"
#include "vexlan.h"

namespace k5test {

// The process's open file descriptors: a handle left open shows here.
inline int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
    }
    return count;
}

inline int VexlanExchange(const std::string& path) {
    unsigned char request[3] = {0, CmdGetVersion, 0xEE};
    unsigned char answer[4];
    return Hanldetransfe(path.c_str(), request, 2, answer, 4, ReportSize);
}

// A child process making `rounds` vexlan exchanges on the key; its exit
// status says whether they all succeeded.
inline pid_t StartVexlanTraffic(const std::string& path, int rounds) {
    const pid_t pid = fork();
    if (pid == 0) {
        int failures = 0;
        for (int i = 0; i < rounds; ++i) failures += VexlanExchange(path) != ErrNone;
        _exit(failures == 0 ? 0 : 1);
    }
    return pid;
}

inline bool Succeeded(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs call() `calls` times while another process makes vexlan exchanges on
// the slowed key, then reads the log: each call's `reports` reports (sets
// and gets) follow one another with none of the other process between them,
// which still got its turns between calls.
inline void ExpectCallsUnbroken(k5sim::SimClient& sim, const k5sim::SimClient::Device& key, int calls,
                                std::size_t reports, const std::function<int()>& call) {
    using namespace std::chrono_literals;
    sim.SetDelay(key.id, 1ms);
    sim.ClearLog(key.id);
    const pid_t vexlan = StartVexlanTraffic(key.path, calls * 2);
    for (int i = 0; i < calls; ++i) ASSERT_EQ(call(), ErrNone) << "call " << i;
    EXPECT_TRUE(Succeeded(vexlan));
    sim.SetDelay(key.id, 0ms);

    std::size_t own = 0;
    int foreign = 0;
    for (const auto& entry : sim.Log(key.id)) {
        if (entry.pid == getpid()) {
            ++own;
            continue;
        }
        ++foreign;
        EXPECT_EQ(own % reports, 0u) << "another process's report " << entry.seq << " fell inside a call";
    }
    EXPECT_EQ(own, static_cast<std::size_t>(calls) * reports);
    EXPECT_EQ(foreign, calls * 4);
    EXPECT_EQ(sim.Collisions(key.id), 0u);
}

// A named call of an operation, for tables of them.
struct NamedCall {
    const char* name;
    std::function<int()> call;
};

// The call waits while another holder has the lock, and runs once it is free.
inline void ExpectWaitsForTheLock(const NamedCall& c) {
    using namespace std::chrono_literals;
    SCOPED_TRACE(c.name);
    auto holder = K5::AcquireDeviceLock();
    ASSERT_TRUE(holder);
    auto call = std::async(std::launch::async, c.call);
    EXPECT_EQ(call.wait_for(100ms), std::future_status::timeout) << "ran while the lock was held";
    holder->Release();
    ASSERT_EQ(call.wait_for(10s), std::future_status::ready);
    call.get();
}

// The call gives `result` while another holder has the lock: it ends before
// it would take the lock, or takes none.
inline void ExpectRunsWithoutTheLock(const NamedCall& c, int result) {
    using namespace std::chrono_literals;
    SCOPED_TRACE(c.name);
    auto holder = K5::AcquireDeviceLock();
    ASSERT_TRUE(holder);
    auto call = std::async(std::launch::async, c.call);
    const bool ended = call.wait_for(5s) == std::future_status::ready;
    holder->Release();
    EXPECT_TRUE(ended) << "waited for the lock";
    EXPECT_EQ(call.get(), result);
}

// Plugs a drive of the key as disk sda, the bridge's C:, and gives the
// volume path the bridge takes for it.
inline std::string PlugKeyDrive(k5sim::SimClient& sim, const k5sim::SimClient::Device& key) {
    k5sim::SimClient::DriveOptions options;
    options.key = key.id;
    options.name = "sda";
    sim.AddDrive(options);
    return "\\\\.\\C:";
}

// What crossed over the key's drive, in order: a request as sent from byte 0
// (true), or the answer bytes asked for (false).
inline std::vector<std::pair<bool, Bytes>> DriveTraffic(k5sim::SimClient& sim, const k5sim::SimClient::Device& key) {
    std::vector<std::pair<bool, Bytes>> traffic;
    for (const auto& entry : sim.Log(key.id)) {
        EXPECT_TRUE(entry.via_drive) << "a feature report crossed";
        traffic.emplace_back(entry.is_set, entry.report);
    }
    return traffic;
}

// A single-request operation over a key's drive: its result, the request
// bytes it sent (none for a read without request) and the number of answer
// bytes it asked for.
struct DriveCase {
    const char* name;
    std::function<int(const char*)> call;
    Bytes request;
    std::size_t answer_length;
};

inline void ExpectOverTheDrive(k5sim::SimClient& sim, const k5sim::SimClient::Device& key,
                               std::initializer_list<DriveCase> cases) {
    const std::string drive = PlugKeyDrive(sim, key);
    for (const DriveCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim.ClearLog(key.id);
        EXPECT_EQ(c.call(drive.c_str()), ErrNone);
        std::vector<std::pair<bool, Bytes>> expected;
        if (!c.request.empty()) expected.emplace_back(true, c.request);
        const auto traffic = DriveTraffic(sim, key);
        if (c.answer_length > 0) {
            ASSERT_FALSE(traffic.empty());
            expected.emplace_back(false, traffic.back().second);
            EXPECT_EQ(traffic.back().second.size(), c.answer_length);
        }
        EXPECT_EQ(traffic, expected);
    }
}

}  // namespace k5test
