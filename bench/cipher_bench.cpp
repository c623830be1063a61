// A 1 KiB text enciphered by the key (one library exchange per 8-byte block)
// against the same text through the software twin on the host; and the key's
// cost per block beside one bare library exchange.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_key.h"
#include "ratio.h"
#include "vexlan.h"

namespace {

constexpr const char* kKeyText = "00112233445566778899AABBCCDDEEFF";
// With its NUL the text fills 1024 bytes, 128 whole blocks.
constexpr int kTextLength = 1023;
constexpr int kBlocks = 128;

const std::string& Text() {
    static const std::string text(kTextLength, 'k');
    return text;
}

std::vector<char> HexRoom() { return std::vector<char>(2 * (kTextLength + 1) + 1); }

void BM_Cipher_EncString1KiB(benchmark::State& state) {
    const std::string path = k5bench::FirstKeyPath();
    if (SetCal_2(kKeyText, path.c_str()) != ErrNone) {
        state.SkipWithError("key load failed");
        return;
    }
    std::vector<char> out = HexRoom();
    for (auto _ : state) {
        if (EncString(Text().c_str(), out.data(), path.c_str()) != ErrNone) {
            state.SkipWithError("enciphering failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    k5bench::CountExchanges(state, kBlocks);
}
BENCHMARK(BM_Cipher_EncString1KiB)->UseRealTime();

void BM_Cipher_StrEnc1KiB(benchmark::State& state) {
    std::vector<char> out = HexRoom();
    for (auto _ : state) {
        StrEnc(Text().c_str(), out.data(), kKeyText);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Cipher_StrEnc1KiB)->UseRealTime();
K5_BENCH_RATIO(BM_Cipher_EncString1KiB, BM_Cipher_StrEnc1KiB);
// Divided by 128, the cost of one block against one plain exchange.
K5_BENCH_RATIO(BM_Cipher_EncString1KiB, BM_Transfer_Hanldetransfe);

}  // namespace
