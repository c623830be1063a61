// The whole user area through the bridge's K5: one hold of the lock, pieces
// of the key's own report length (2 reads, 3 writes), the key opened once per
// piece. Paired with vexlan's QReadEx and QWriteEx on the same key, which
// take the lock and list the devices for each of their 31 and 62 pieces.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_key.h"
#include "k5.h"
#include "ratio.h"

namespace {

// The emulated key's factory write password; reads accept it too.
constexpr const char* kPasswordHigh = "33333333";
constexpr const char* kPasswordLow = "44444444";

constexpr int kUserAreaSize = 496;
constexpr int kReadExchanges = 2;   // pieces of 252
constexpr int kWriteExchanges = 3;  // pieces of 244, cut at multiples of 244

void BM_Bridge_QReadEx(benchmark::State& state) {
    const std::string path = k5bench::FirstKeyPath();
    unsigned char area[kUserAreaSize];
    for (auto _ : state) {
        if (GlobalK5.QReadEx(area, 0, kUserAreaSize, kPasswordHigh, kPasswordLow, path.c_str()) != ErrNone) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(area);
    }
    k5bench::CountExchanges(state, kReadExchanges);
}
BENCHMARK(BM_Bridge_QReadEx)->UseRealTime();
K5_BENCH_RATIO(BM_Bridge_QReadEx, BM_UserMemory_QReadEx);

void BM_Bridge_QWriteEx(benchmark::State& state) {
    const std::string path = k5bench::FirstKeyPath();
    unsigned char area[kUserAreaSize] = {};
    for (auto _ : state) {
        if (GlobalK5.QWriteEx(area, 0, kUserAreaSize, kPasswordHigh, kPasswordLow, path.c_str()) != ErrNone) {
            state.SkipWithError("write failed");
            break;
        }
    }
    k5bench::CountExchanges(state, kWriteExchanges);
}
BENCHMARK(BM_Bridge_QWriteEx)->UseRealTime();
K5_BENCH_RATIO(BM_Bridge_QWriteEx, BM_UserMemory_QWriteEx);

}  // namespace
