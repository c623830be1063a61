// EncBySoft against Crypto++'s TEA on the same bytes: one block at a time
// (each block the previous one's output, so latency counts) and a 4 KiB
// buffer of independent blocks (throughput). The goal is a ratio of 1 or
// less.
#include <benchmark/benchmark.h>
#include <crypto++/tea.h>

#include <array>
#include <cstddef>
#include <vector>

#include "ratio.h"
#include "vexlan.h"

namespace {

constexpr std::size_t kBlock = 8;
constexpr std::array<unsigned char, 16> kKey = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                                0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

// Runs cipher over the whole blocks of a buffer of state.range(0) bytes.
template <typename Cipher>
void EveryBlock(benchmark::State& state, Cipher cipher) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i);
    for (auto _ : state) {
        for (std::size_t offset = 0; offset < bytes.size(); offset += kBlock) cipher(&bytes[offset]);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Tea_EncBySoft(benchmark::State& state) {
    EveryBlock(state, [](unsigned char* block) { EncBySoft(block, kKey.data()); });
}
BENCHMARK(BM_Tea_EncBySoft)->Arg(8)->Arg(4096);

// Reference: Crypto++ with its key schedule made once, outside the loop.
void BM_Tea_CryptoPP(benchmark::State& state) {
    CryptoPP::TEA::Encryption cipher(kKey.data(), kKey.size());
    EveryBlock(state, [&cipher](unsigned char* block) { cipher.ProcessBlock(block); });
}
BENCHMARK(BM_Tea_CryptoPP)->Arg(8)->Arg(4096);
K5_BENCH_RATIO(BM_Tea_EncBySoft, BM_Tea_CryptoPP);

void BM_Tea_DecBySoft(benchmark::State& state) {
    EveryBlock(state, [](unsigned char* block) { DecBySoft(block, kKey.data()); });
}
BENCHMARK(BM_Tea_DecBySoft)->Arg(8)->Arg(4096);

void BM_Tea_CryptoPPDecrypt(benchmark::State& state) {
    CryptoPP::TEA::Decryption cipher(kKey.data(), kKey.size());
    EveryBlock(state, [&cipher](unsigned char* block) { cipher.ProcessBlock(block); });
}
BENCHMARK(BM_Tea_CryptoPPDecrypt)->Arg(8)->Arg(4096);
K5_BENCH_RATIO(BM_Tea_DecBySoft, BM_Tea_CryptoPPDecrypt);

}  // namespace
