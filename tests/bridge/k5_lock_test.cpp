// The bridge's lock rule against the same session-wide lock vexlan takes:
// the two libraries never interleave on a key, a bridge operation keeps the
// lock across all its pieces, and the unlocked steps do not wait for it.
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <string>

#include "k5.h"
#include "named_lock.h"
#include "operation_fixture.h"

namespace k5test {
namespace {

using namespace std::chrono_literals;

// No family of the emulated key answers it: its answer is all zeros, status 0.
constexpr int kUnansweredCommand = 0x7F;
constexpr int kRounds = 20;
constexpr int kPieces = 4;

// One operation of several pieces, as the families build them: each piece a
// command of its own, the lock held around all of them.
int PiecedOperation(const char* path, unsigned char marker) {
    return K5::Locked([&]() -> int {
        for (int piece = 0; piece < kPieces; ++piece) {
            unsigned char request[4] = {0, kUnansweredCommand, marker, static_cast<unsigned char>(piece)};
            unsigned char answer[4];
            const int result = GlobalK5.HanldetransferEx(request, 3, answer, 4, path);
            if (result != ErrNone) return result;
        }
        return ErrNone;
    });
}

class K5LockTest : public SimTest {};

TEST_F(K5LockTest, VexlanAndBridgeNeverInterleave) {
    sim_.SetDelay(key_.id, 1ms);
    const pid_t vexlan = StartVexlanTraffic(key_.path, kRounds);
    int failures = 0;
    for (int i = 0; i < kRounds; ++i) {
        unsigned char data[2];
        failures += GlobalK5.GetBufNoCarry(kUnansweredCommand, data, 2, path()) != ErrNone;
    }
    EXPECT_TRUE(Succeeded(vexlan));
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(sim_.Collisions(key_.id), 0u);
    EXPECT_EQ(Sent().size(), 2u * kRounds);
}

TEST_F(K5LockTest, AnOperationHoldsTheLockAcrossItsPieces) {
    sim_.SetDelay(key_.id, 1ms);
    const pid_t vexlan = StartVexlanTraffic(key_.path, kRounds * kPieces);
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_EQ(PiecedOperation(path(), static_cast<unsigned char>(i)), ErrNone);
    }
    EXPECT_TRUE(Succeeded(vexlan));
    EXPECT_EQ(sim_.Collisions(key_.id), 0u);

    // Each operation's pieces follow one another on the key, with no vexlan
    // request between them.
    std::map<int, int> next_piece;  // by operation marker
    int open_operation = -1;
    int vexlan_requests = 0;
    for (const auto& entry : sim_.Log(key_.id)) {
        if (!entry.is_set) continue;
        if (entry.report[1] == CmdGetVersion) {
            EXPECT_EQ(open_operation, -1) << "a vexlan request broke into an operation";
            ++vexlan_requests;
            continue;
        }
        const int marker = entry.report[2];
        const int piece = entry.report[3];
        if (piece == 0) {
            EXPECT_EQ(open_operation, -1);
            open_operation = marker;
        }
        EXPECT_EQ(marker, open_operation);
        EXPECT_EQ(piece, next_piece[marker]++);
        if (piece == kPieces - 1) open_operation = -1;
    }
    EXPECT_EQ(vexlan_requests, kRounds * kPieces);
}

// While another holder has the lock, the locked entry points wait and the
// piece-length query does not.
TEST_F(K5LockTest, LockedEntryPointsWaitForAnotherHolder) {
    const struct {
        const char* name;
        bool waits;
        std::function<int(const char*)> call;
    } calls[] = {
        {"FindPort", true, [](const char*) {
             char found[K5::kPathBufferSize];
             return GlobalK5.FindPort(0, found);
         }},
        {"GetBufCarryData", true, [](const char* key) {
             unsigned char data[2];
             return GlobalK5.GetBufNoCarry(kUnansweredCommand, data, 2, key);
         }},
        {"GetTrashBufLen", false, [](const char* key) {
             int len = 0;
             return GlobalK5.GetTrashBufLen(key, &len);
         }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        auto holder = K5::AcquireDeviceLock();
        ASSERT_TRUE(holder);
        auto call = std::async(std::launch::async, [&] { return c.call(path()); });
        if (c.waits) {
            EXPECT_EQ(call.wait_for(300ms), std::future_status::timeout) << "ran while the lock was held";
            holder->Release();
        }
        ASSERT_EQ(call.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(call.get(), ErrNone);
    }
}

// The command-and-data layer locks for itself; inside an operation that
// holds the lock it must not wait for it.
TEST_F(K5LockTest, ALockedStepInsideAnOperationRunsUnderItsLock) {
    auto nested = std::async(std::launch::async, [this] {
        return K5::Locked([this] {
            unsigned char data[2];
            return GlobalK5.GetBufNoCarry(kUnansweredCommand, data, 2, path());
        });
    });
    ASSERT_EQ(nested.wait_for(10s), std::future_status::ready) << "the operation waits for its own lock";
    EXPECT_EQ(nested.get(), ErrNone);
    // And the lock is free again afterwards.
    auto after = std::async(std::launch::async, [] { return K5::AcquireDeviceLock().has_value(); });
    ASSERT_EQ(after.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(after.get());
}

TEST_F(K5LockTest, NoLockNoExchange) {
    const std::string directory = k5::platform::NamedLockDirectory();
    ASSERT_TRUE(K5::AcquireDeviceLock());  // makes the directory
    ASSERT_EQ(chmod(directory.c_str(), 0777), 0);
    unsigned char data[2] = {7, 7};
    char found[K5::kPathBufferSize] = "untouched";
    EXPECT_EQ(GlobalK5.GetBufNoCarry(kUnansweredCommand, data, 2, path()), ErrOpen);
    EXPECT_EQ(GlobalK5.FindPort(0, found), ErrOpen);
    EXPECT_EQ(PiecedOperation(path(), 0), ErrOpen);
    ASSERT_EQ(chmod(directory.c_str(), 0700), 0);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Bytes(data, data + 2), (Bytes{0, 0}));
}

}  // namespace
}  // namespace k5test
