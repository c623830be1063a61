// ByteArrayToHexString of 4 KiB against OpenSSL's hex writer with no
// separator, which gives the same upper-case text.
#include <benchmark/benchmark.h>
#include <openssl/crypto.h>

#include <cstddef>
#include <vector>

#include "ratio.h"
#include "vexlan.h"

namespace {

constexpr std::size_t kBytes = 4096;

// Both sides convert this same array. As 7 is odd, i * 7 passes through all 256 byte values in
// each 256 bytes, so every digit pair is converted 16 times.
std::vector<unsigned char> Input() {
    std::vector<unsigned char> bytes(kBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
    return bytes;
}

void BM_Hex_ByteArrayToHexString(benchmark::State& state) {
    const std::vector<unsigned char> in = Input();
    // Two digits for each byte and a closing NUL, 8193 characters, allocated before the loop so
    // that only the conversion is timed.
    std::vector<char> out(2 * kBytes + 1);
    for (auto _ : state) {
        ByteArrayToHexString(in.data(), out.data(), static_cast<int>(in.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}
BENCHMARK(BM_Hex_ByteArrayToHexString);

void BM_Hex_OpenSSL(benchmark::State& state) {
    const std::vector<unsigned char> in = Input();
    std::vector<char> out(2 * kBytes + 1);
    for (auto _ : state) {
        std::size_t written = 0;
        OPENSSL_buf2hexstr_ex(out.data(), out.size(), &written, in.data(), in.size(), '\0');
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}
// Neither side adds arguments or UseRealTime: a suffix on just one of the names would leave the
// pair without a match when the ratios are printed.
BENCHMARK(BM_Hex_OpenSSL);
K5_BENCH_RATIO(BM_Hex_ByteArrayToHexString, BM_Hex_OpenSSL);

}  // namespace
