// The bridge's device operations beside vexlan's on the same emulated key:
// a 64 KiB image file downloaded by K5::DownLoadBinFile (the lock taken once
// for all 261 pieces) beside vexlan's DownLoadBinFile (the lock taken per
// piece), and QvSign (SM3 of the message on the host, then one exchange
// under the lock) beside NT_Sign (one exchange of a ready digest).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench_key.h"
#include "k5.h"
#include "openssl_reference.h"
#include "ratio.h"
#include "vexlan.h"

namespace {

constexpr std::size_t kImageSize = 64 * 1024;

// A 64 KiB image file in a scratch directory, removed at exit.
class ImageFile {
public:
    ImageFile() {
        char pattern[] = "/tmp/k5bench.XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd >= 0) close(fd);
        name_ = pattern;
        std::vector<char> image(kImageSize);
        for (std::size_t i = 0; i < kImageSize; ++i) image[i] = static_cast<char>(i * 13 + 5);
        std::ofstream(name_, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
    }
    ~ImageFile() { unlink(name_.c_str()); }
    const char* name() const { return name_.c_str(); }

private:
    std::string name_;
};

const ImageFile& Image() {
    static const ImageFile image;
    return image;
}

void BM_Bridge_DownLoadBinFile(benchmark::State& state) {
    const std::string path = k5bench::FirstKeyPath();
    for (auto _ : state) {
        if (GlobalK5.DownLoadBinFile(0, Image().name(), path.c_str()) != ErrNone) {
            state.SkipWithError("download failed");
            break;
        }
    }
}
BENCHMARK(BM_Bridge_DownLoadBinFile)->UseRealTime();

void BM_Bridge_Vexlan_DownLoadBinFile(benchmark::State& state) {
    const std::string path = k5bench::FirstKeyPath();
    for (auto _ : state) {
        if (DownLoadBinFile(0, Image().name(), path.c_str()) != ErrNone) {
            state.SkipWithError("download failed");
            break;
        }
    }
}
BENCHMARK(BM_Bridge_Vexlan_DownLoadBinFile)->UseRealTime();
K5_BENCH_RATIO(BM_Bridge_DownLoadBinFile, BM_Bridge_Vexlan_DownLoadBinFile);

const char kPinText[] = "123456";
const unsigned char kPin[16] = {'1', '2', '3', '4', '5', '6'};

// An OpenSSL pair stored into the key through the bridge, once.
struct SignSetup {
    SignSetup() : path(k5bench::FirstKeyPath()) {
        const sm2test::KeyTexts texts = sm2test::TextsOfKey(sm2test::NewOpenSslKey().get());
        stored = GlobalK5.Set_SM2_KeyPair(texts.priv.c_str(), texts.x.c_str(), texts.y.c_str(),
                                          "1234567812345678", path.c_str()) == ErrNone;
    }
    std::string path;
    bool stored = false;
};

const SignSetup& Setup(benchmark::State& state) {
    static const SignSetup setup;
    if (!setup.stored) state.SkipWithError("the key did not take the pair");
    return setup;
}

void BM_Bridge_QvSign(benchmark::State& state) {
    const SignSetup& s = Setup(state);
    char signature[K5::kSm2SignatureTextSize];
    for (auto _ : state) {
        if (GlobalK5.QvSign("32 bytes of message to sign, ok.", signature, kPinText, s.path.c_str()) != ErrNone) {
            state.SkipWithError("QvSign failed");
            break;
        }
    }
}
BENCHMARK(BM_Bridge_QvSign)->UseRealTime();

void BM_Bridge_Vexlan_NT_Sign(benchmark::State& state) {
    const SignSetup& s = Setup(state);
    const sm2test::Bytes digest = sm2test::Sm3(sm2test::BytesOf("32 bytes of message to sign, ok."));
    unsigned char signature[64];
    for (auto _ : state) {
        if (NT_Sign(digest.data(), signature, kPin, s.path.c_str()) != ErrNone) {
            state.SkipWithError("NT_Sign failed");
            break;
        }
    }
}
BENCHMARK(BM_Bridge_Vexlan_NT_Sign)->UseRealTime();
K5_BENCH_RATIO(BM_Bridge_QvSign, BM_Bridge_Vexlan_NT_Sign);

}  // namespace
