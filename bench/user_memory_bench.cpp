// The whole user area read and written in pieces, each piece a full library
// exchange. Paired with the bare exchange, so a ratio divided by the piece
// count is what one piece costs beside one plain round trip.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_key.h"
#include "ratio.h"
#include "vexlan.h"

namespace {

// The emulated key's factory write password; reads accept it too.
constexpr const char* kPasswordHigh = "33333333";
constexpr const char* kPasswordLow = "44444444";

constexpr int kUserAreaSize = 496;
constexpr int kReadExchanges = 31;   // pieces of 16
constexpr int kWriteExchanges = 62;  // pieces of 8

void BM_UserMemory_QReadEx(benchmark::State& state) {
    const std::string path = k5bench::FirstKeyPath();
    unsigned char area[kUserAreaSize];
    for (auto _ : state) {
        if (QReadEx(area, 0, kUserAreaSize, kPasswordHigh, kPasswordLow, path.c_str()) != ErrNone) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(area);
    }
    k5bench::CountExchanges(state, kReadExchanges);
}
BENCHMARK(BM_UserMemory_QReadEx)->UseRealTime();
K5_BENCH_RATIO(BM_UserMemory_QReadEx, BM_Transfer_Hanldetransfe);

void BM_UserMemory_QWriteEx(benchmark::State& state) {
    const std::string path = k5bench::FirstKeyPath();
    unsigned char area[kUserAreaSize] = {};
    for (auto _ : state) {
        if (QWriteEx(area, 0, kUserAreaSize, kPasswordHigh, kPasswordLow, path.c_str()) != ErrNone) {
            state.SkipWithError("write failed");
            break;
        }
    }
    k5bench::CountExchanges(state, kWriteExchanges);
}
BENCHMARK(BM_UserMemory_QWriteEx)->UseRealTime();
K5_BENCH_RATIO(BM_UserMemory_QWriteEx, BM_Transfer_Hanldetransfe);

}  // namespace
