// A 4 KiB array written and read back as one dynamic-data item, in pieces of
// 128 bytes, each a full library exchange; paired with the bare exchange.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench_key.h"
#include "ratio.h"
#include "vexlan.h"

namespace {

constexpr int kAddress = 0x4B;
constexpr int kElements = 1024;
constexpr int kElementSize = 4;
constexpr int kPieces = kElements * kElementSize / 128;

// The key appends each write to the item, so every write clears it first.
void BM_DynamicData_SetDyArr(benchmark::State& state) {
    const std::string path = k5bench::FirstKeyPath();
    const std::vector<unsigned char> array(kElements * kElementSize, 0x5A);
    for (auto _ : state) {
        if (ClearDyData(kAddress, path.c_str()) != ErrNone ||
            SetDyArr(kAddress, array.data(), kElements, kElementSize, path.c_str()) != ErrNone) {
            state.SkipWithError("write failed");
            break;
        }
    }
    k5bench::CountExchanges(state, 1 + kPieces);
}
BENCHMARK(BM_DynamicData_SetDyArr)->UseRealTime();
K5_BENCH_RATIO(BM_DynamicData_SetDyArr, BM_Transfer_Hanldetransfe);

void BM_DynamicData_GetDyArr(benchmark::State& state) {
    const std::string path = k5bench::FirstKeyPath();
    const std::vector<unsigned char> array(kElements * kElementSize, 0xA5);
    if (ClearDyData(kAddress, path.c_str()) != ErrNone ||
        SetDyArr(kAddress, array.data(), kElements, kElementSize, path.c_str()) != ErrNone) {
        state.SkipWithError("setting up the item failed");
        return;
    }
    for (auto _ : state) {
        unsigned char* read = nullptr;
        if (GetDyArr(kAddress, &read, path.c_str()) != ErrNone) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(read);
        std::free(read);
    }
    k5bench::CountExchanges(state, 1 + kPieces);
}
BENCHMARK(BM_DynamicData_GetDyArr)->UseRealTime();
K5_BENCH_RATIO(BM_DynamicData_GetDyArr, BM_Transfer_Hanldetransfe);

}  // namespace
