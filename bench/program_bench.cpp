// A 16 KiB image downloaded plain (pieces of 252) and enciphered (pieces of
// 248) and 4 KiB of variables read, each paired with the bare exchange, so a
// ratio divided by the exchange count is what one piece costs beside one
// plain round trip. EncBinFile of a 1 MiB file is paired with Crypto++'s TEA
// over the same bytes in memory: the ratio is what reading, enciphering and
// writing the file cost beside the cipher alone.
#include <benchmark/benchmark.h>
#include <crypto++/tea.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "bench_key.h"
#include "ratio.h"
#include "vexlan.h"

namespace {

constexpr std::uint32_t kImageSize = 16 * 1024;
constexpr int kPlainExchanges = 1 + (kImageSize + 251) / 252;
constexpr int kEncipheredExchanges = 1 + (kImageSize + 247) / 248;
constexpr std::uint32_t kVariableSize = 4 * 1024;
constexpr int kVariableExchanges = (kVariableSize + 248) / 249;
constexpr std::size_t kFileSize = 1024 * 1024;

std::vector<unsigned char> Bytes(std::size_t count) {
    std::vector<unsigned char> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    return bytes;
}

void Download(benchmark::State& state, int flag, int exchanges) {
    const std::string path = k5bench::FirstKeyPath();
    const std::vector<unsigned char> image = Bytes(kImageSize);
    for (auto _ : state) {
        if (DownLoadData(flag, image.data(), kImageSize, path.c_str()) != ErrNone) {
            state.SkipWithError("download failed");
            break;
        }
    }
    k5bench::CountExchanges(state, exchanges);
}

void BM_Program_DownLoadPlain(benchmark::State& state) { Download(state, 0, kPlainExchanges); }
BENCHMARK(BM_Program_DownLoadPlain)->UseRealTime();
K5_BENCH_RATIO(BM_Program_DownLoadPlain, BM_Transfer_Hanldetransfe);

void BM_Program_DownLoadEnciphered(benchmark::State& state) { Download(state, 1, kEncipheredExchanges); }
BENCHMARK(BM_Program_DownLoadEnciphered)->UseRealTime();
K5_BENCH_RATIO(BM_Program_DownLoadEnciphered, BM_Transfer_Hanldetransfe);

void BM_Program_GetVar(benchmark::State& state) {
    const std::string path = k5bench::FirstKeyPath();
    std::vector<unsigned char> variables(kVariableSize);
    for (auto _ : state) {
        if (GetVar(variables.data(), 0, kVariableSize, path.c_str()) != ErrNone) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(variables.data());
    }
    k5bench::CountExchanges(state, kVariableExchanges);
}
BENCHMARK(BM_Program_GetVar)->UseRealTime();
K5_BENCH_RATIO(BM_Program_GetVar, BM_Transfer_Hanldetransfe);

// A 1 MiB image file in a scratch directory, gone with the benchmark.
class ImageFile {
public:
    ImageFile() {
        char pattern[] = "/tmp/k5bench.XXXXXX";
        if (mkdtemp(pattern) != nullptr) dir_ = pattern;
        const std::vector<unsigned char> bytes = Bytes(kFileSize);
        std::ofstream(in(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), kFileSize);
    }
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;
    ~ImageFile() {
        ::unlink(in().c_str());
        ::unlink(out().c_str());
        ::rmdir(dir_.c_str());
    }
    std::string in() const { return dir_ + "/plain.bin"; }
    std::string out() const { return dir_ + "/enciphered.bin"; }

private:
    std::string dir_;
};

void BM_Program_EncBinFile(benchmark::State& state) {
    const ImageFile file;
    for (auto _ : state) {
        if (EncBinFile(file.in().c_str(), file.out().c_str(), "program key") != ErrNone) {
            state.SkipWithError("EncBinFile failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}
BENCHMARK(BM_Program_EncBinFile)->UseRealTime();

// Reference: Crypto++'s TEA over the whole blocks of the same bytes, key
// schedule made once.
void BM_Program_CryptoPPTeaOneMiB(benchmark::State& state) {
    std::array<unsigned char, 16> key;
    key.fill(0xFF);
    CryptoPP::TEA::Encryption cipher(key.data(), key.size());
    std::vector<unsigned char> bytes = Bytes(kFileSize);
    for (auto _ : state) {
        for (std::size_t offset = 0; offset + 8 <= bytes.size(); offset += 8) cipher.ProcessBlock(&bytes[offset]);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}
BENCHMARK(BM_Program_CryptoPPTeaOneMiB)->UseRealTime();
K5_BENCH_RATIO(BM_Program_EncBinFile, BM_Program_CryptoPPTeaOneMiB);

}  // namespace
