// The key's SM2 sign, verify, encrypt and decrypt of 32 bytes through the
// library, each beside OpenSSL's EVP doing the same operation under the same
// key, and beside the bare library exchange: the second ratio tells how much
// of a device operation is the exchange and how much the key's arithmetic.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_key.h"
#include "openssl_reference.h"
#include "ratio.h"
#include "vexlan.h"

namespace {

using sm2test::Bytes;

// The emulated key's factory PIN.
const Bytes kPin = {'1', '2', '3', '4', '5', '6', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// One OpenSSL pair, stored into the key once, and a 32-byte message.
struct DeviceSetup {
    // Members are built in the order of their declaration, so key must stay declared ahead of
    // texts, which is made from it. id has its value before the body runs, so the body can copy
    // it.
    DeviceSetup()
        : path(k5bench::FirstKeyPath()), key(sm2test::NewOpenSslKey()), texts(sm2test::TextsOfKey(key.get())) {
        // The library is handed the id as an 80-byte field: its 16 characters, then 64 zero bytes.
        const Bytes id_bytes = [&] {
            Bytes b(80, 0);
            std::copy(id.begin(), id.end(), b.begin());
            return b;
        }();
        // A refusal is only recorded, as there is no benchmark state here to report it to; Setup
        // does that.
        stored = Set_SM2_KeyPair(texts.priv.c_str(), texts.x.c_str(), texts.y.c_str(), id_bytes.data(),
                                 path.c_str()) == ErrNone;
    }
    std::string path;
    sm2test::EvpKey key;
    sm2test::KeyTexts texts;
    const std::string id = "1234567812345678";
    const Bytes message = sm2test::BytesOf("32 bytes of message to sign, ok.");
    bool stored = false;
};

const DeviceSetup& Setup(benchmark::State& state) {
    // Built at the first call, whichever benchmark makes it, and then shared, so the key and
    // OpenSSL work under one pair.
    static const DeviceSetup setup;
    // Tested at each call, so each benchmark that asks for the setup is marked as failed, not just
    // the first. The skip keeps the timing loop from running, but code between Setup and the loop
    // still runs.
    if (!setup.stored) state.SkipWithError("the key did not take the pair");
    return setup;
}

void BM_Sm2Device_Sign(benchmark::State& state) {
    const DeviceSetup& s = Setup(state);
    unsigned char signature[64];
    for (auto _ : state) {
        if (NT_Sign(s.message.data(), signature, kPin.data(), s.path.c_str()) != ErrNone) {
            // SkipWithError does not leave the loop by itself, so the break must follow.
            state.SkipWithError("sign failed");
            break;
        }
    }
}
// Wall time, because waiting for the key's answer is not CPU time of this thread.
BENCHMARK(BM_Sm2Device_Sign)->UseRealTime();

// The same signature: e = SM3(Z || the 32 bytes), then signed.
void BM_Sm2Device_Sign_OpenSSL(benchmark::State& state) {
    const DeviceSetup& s = Setup(state);
    for (auto _ : state) benchmark::DoNotOptimize(sm2test::OpenSslSign(s.key.get(), s.id, s.message));
}
BENCHMARK(BM_Sm2Device_Sign_OpenSSL)->UseRealTime();
K5_BENCH_RATIO(BM_Sm2Device_Sign, BM_Sm2Device_Sign_OpenSSL);
// The divisor lives in the unnamed namespace of bench/transfer_bench.cpp, so it can be given here
// by name only; renaming it there means changing this line and its like below.
K5_BENCH_RATIO(BM_Sm2Device_Sign, BM_Transfer_Hanldetransfe);

void BM_Sm2Device_Verify(benchmark::State& state) {
    const DeviceSetup& s = Setup(state);
    // Made once, outside the timing. The DER signature goes through hex text to the raw bytes that
    // NT_Verfiy takes.
    const Bytes signature =
        sm2test::FromHex(sm2test::SignatureTextOfDer(sm2test::OpenSslSignDigest(s.key.get(), s.message)));
    std::uint32_t verdict = 0;
    for (auto _ : state) {
        // ErrNone tells only that the call went through; the verdict must also be 1 for the
        // signature to count as good.
        if (NT_Verfiy(s.message.data(), signature.data(), &verdict, s.path.c_str()) != ErrNone || verdict != 1) {
            state.SkipWithError("verify failed");
            break;
        }
    }
}
BENCHMARK(BM_Sm2Device_Verify)->UseRealTime();

void BM_Sm2Device_Verify_OpenSSL(benchmark::State& state) {
    const DeviceSetup& s = Setup(state);
    const Bytes der = sm2test::OpenSslSignDigest(s.key.get(), s.message);
    for (auto _ : state) benchmark::DoNotOptimize(sm2test::OpenSslVerifyDigest(s.key.get(), s.message, der));
}
BENCHMARK(BM_Sm2Device_Verify_OpenSSL)->UseRealTime();
K5_BENCH_RATIO(BM_Sm2Device_Verify, BM_Sm2Device_Verify_OpenSSL);
K5_BENCH_RATIO(BM_Sm2Device_Verify, BM_Transfer_Hanldetransfe);

void BM_Sm2Device_Encrypt(benchmark::State& state) {
    const DeviceSetup& s = Setup(state);
    // A block is 97 bytes longer than its text, so 32 bytes need 129.
    unsigned char block[32 + 97];
    for (auto _ : state) {
        // No PIN is passed: encryption needs just the public key, as verification does, while
        // signing and decryption use the private key and take kPin.
        if (NT_SM2_Enc(s.message.data(), block, 32, s.path.c_str()) != ErrNone) {
            state.SkipWithError("encrypt failed");
            break;
        }
    }
}
BENCHMARK(BM_Sm2Device_Encrypt)->UseRealTime();

void BM_Sm2Device_Encrypt_OpenSSL(benchmark::State& state) {
    const DeviceSetup& s = Setup(state);
    for (auto _ : state) benchmark::DoNotOptimize(sm2test::OpenSslEncrypt(s.key.get(), s.message));
}
BENCHMARK(BM_Sm2Device_Encrypt_OpenSSL)->UseRealTime();
K5_BENCH_RATIO(BM_Sm2Device_Encrypt, BM_Sm2Device_Encrypt_OpenSSL);
K5_BENCH_RATIO(BM_Sm2Device_Encrypt, BM_Transfer_Hanldetransfe);

void BM_Sm2Device_Decrypt(benchmark::State& state) {
    const DeviceSetup& s = Setup(state);
    // OpenSSL makes the ciphertext, so this measurement does not depend on NT_SM2_Enc.
    const Bytes block = sm2test::BlockOfDer(sm2test::OpenSslEncrypt(s.key.get(), s.message));
    unsigned char plain[32];
    for (auto _ : state) {
        // The length is that of the block, 129, not of the 32 bytes that come out.
        if (NT_SM2_Dec(block.data(), plain, 32 + 97, kPin.data(), s.path.c_str()) != ErrNone) {
            state.SkipWithError("decrypt failed");
            break;
        }
    }
}
BENCHMARK(BM_Sm2Device_Decrypt)->UseRealTime();

void BM_Sm2Device_Decrypt_OpenSSL(benchmark::State& state) {
    const DeviceSetup& s = Setup(state);
    const Bytes der = sm2test::OpenSslEncrypt(s.key.get(), s.message);
    for (auto _ : state) benchmark::DoNotOptimize(sm2test::OpenSslDecrypt(s.key.get(), der));
}
BENCHMARK(BM_Sm2Device_Decrypt_OpenSSL)->UseRealTime();
K5_BENCH_RATIO(BM_Sm2Device_Decrypt, BM_Sm2Device_Decrypt_OpenSSL);
K5_BENCH_RATIO(BM_Sm2Device_Decrypt, BM_Transfer_Hanldetransfe);

}  // namespace
