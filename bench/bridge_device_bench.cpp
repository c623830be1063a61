// The bridge's device operations beside vexlan's on the same emulated key:
// QvSign (SM3 of the message on the host, then one exchange under the lock)
// beside NT_Sign (one exchange of a ready digest).
#include <benchmark/benchmark.h>

#include <string>

#include "bench_key.h"
#include "k5.h"
#include "openssl_reference.h"
#include "ratio.h"
#include "vexlan.h"

namespace {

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
