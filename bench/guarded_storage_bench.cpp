// The emulated key's whole guarded storage written and read, one library
// exchange per call of at most 242 (write) or 255 (read) bytes; paired with
// the bare exchange.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_key.h"
#include "ratio.h"
#include "vexlan.h"

namespace {

// The emulated key's storage size and factory storage passwords.
constexpr int kStorageSize = 4096;
constexpr const char* kWriteHigh = "77777777";
constexpr const char* kWriteLow = "88888888";
constexpr const char* kReadHigh = "55555555";
constexpr const char* kReadLow = "66666666";

// Both limits must stay at or below 255, because the length is passed as an unsigned char and 256
// would wrap to 0.
constexpr int kLargestWrite = 242;
constexpr int kLargestRead = 255;

// Rounds up so that a short last piece counts as a call: 4096 bytes take 17 writes (16 of 242,
// then 224) and 17 reads (16 of 255, then 16).
constexpr int Calls(int piece) { return (kStorageSize + piece - 1) / piece; }

void BM_GuardedStorage_WriteEprom(benchmark::State& state) {
    const std::string path = k5bench::FirstKeyPath();
    const std::vector<unsigned char> storage(kStorageSize, 0x3C);
    for (auto _ : state) {
        for (int at = 0; at < kStorageSize; at += kLargestWrite) {
            // The smaller of the two keeps the last piece inside the storage and the vector: at
            // offset 3872 only 224 bytes are left.
            const auto n = static_cast<unsigned char>(std::min(kLargestWrite, kStorageSize - at));
            if (WriteEprom(storage.data() + at, at, n, kWriteHigh, kWriteLow, path.c_str()) != ErrNone) {
                state.SkipWithError("write failed");
                // A break would leave only the inner loop and the next iteration would go on
                // writing; returning also keeps a failed run from getting exchange counters.
                return;
            }
        }
    }
    k5bench::CountExchanges(state, Calls(kLargestWrite));
}
BENCHMARK(BM_GuardedStorage_WriteEprom)->UseRealTime();
// One iteration is 17 exchanges, so the ratio divided by 17 is what one guarded write costs beside
// a bare exchange.
K5_BENCH_RATIO(BM_GuardedStorage_WriteEprom, BM_Transfer_Hanldetransfe);

void BM_GuardedStorage_ReadEprom(benchmark::State& state) {
    const std::string path = k5bench::FirstKeyPath();
    std::vector<unsigned char> storage(kStorageSize);
    for (auto _ : state) {
        for (int at = 0; at < kStorageSize; at += kLargestRead) {
            const auto n = static_cast<unsigned char>(std::min(kLargestRead, kStorageSize - at));
            if (ReadEprom(storage.data() + at, at, n, kReadHigh, kReadLow, path.c_str()) != ErrNone) {
                state.SkipWithError("read failed");
                return;
            }
        }
        benchmark::DoNotOptimize(storage.data());
    }
    k5bench::CountExchanges(state, Calls(kLargestRead));
}
BENCHMARK(BM_GuardedStorage_ReadEprom)->UseRealTime();
K5_BENCH_RATIO(BM_GuardedStorage_ReadEprom, BM_Transfer_Hanldetransfe);

}  // namespace
