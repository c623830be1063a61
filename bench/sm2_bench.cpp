// The software SM2 module of libJplenox_64.so against OpenSSL: its own SM3
// against EVP_sm3 at 64 B, 1 KiB and 16 KiB, and SM2Sign, SM2Verfiy, SM2Enc
// and SM2Dec of one 32-byte message against OpenSSL's EVP SM2 sign, verify,
// encrypt and decrypt of the same message under the same key.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstddef>
#include <string>
#include <vector>

#include "jplenox_sm2.h"
#include "openssl_reference.h"
#include "ratio.h"
#include "sm3.h"

namespace {

using sm2test::Bytes;

// The content depends only on the size, so the module and OpenSSL hash identical bytes at each
// length.
Bytes Message(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 13 + 1);
    return bytes;
}

void BM_SM3_Module(benchmark::State& state) {
    const Bytes message = Message(static_cast<std::size_t>(state.range(0)));
    unsigned char digest[sub_sm2::kSM3DigestSize];
    for (auto _ : state) {
        // Start, Update and Final all run in every iteration, so the time is that of a whole
        // message, with set-up and padding included. That weighs most at 64 bytes.
        sub_sm2::SM3Context context;
        sub_sm2::SM3Start(context);
        sub_sm2::SM3Update(context, message.data(), static_cast<int>(message.size()));
        sub_sm2::SM3Final(context, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
// Each size becomes a name suffix such as "/1024", by which the ratio printer matches the two
// sides. Both lists must hold the same sizes, or a run is printed without a reference.
BENCHMARK(BM_SM3_Module)->Arg(64)->Arg(1024)->Arg(16384);

// Reference: the digest fetched once and its context reused, OpenSSL at its
// quickest.
void BM_SM3_OpenSSL(benchmark::State& state) {
    const Bytes message = Message(static_cast<std::size_t>(state.range(0)));
    // Fetching inside the loop, or passing EVP_sm3() to the init call, would add a lookup of the
    // algorithm to every iteration. The fetched digest is owned here and freed after the loop.
    EVP_MD* sm3 = EVP_MD_fetch(nullptr, "SM3", nullptr);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    for (auto _ : state) {
        EVP_DigestInit_ex(context, sm3, nullptr);
        EVP_DigestUpdate(context, message.data(), message.size());
        EVP_DigestFinal_ex(context, digest, &size);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(context);
    EVP_MD_free(sm3);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SM3_OpenSSL)->Arg(64)->Arg(1024)->Arg(16384);
K5_BENCH_RATIO(BM_SM3_Module, BM_SM3_OpenSSL);

// One key pair, made by the module, for both sides; the curve is built once.
struct Sm2Setup {
    // IniSM2 comes before the key is generated. The three buffers each hold 64 characters and a
    // NUL, and are copied into strings, from which the OpenSSL key is then made, so both sides
    // work with the same pair.
    Sm2Setup() {
        IniSM2();
        char priv[65], x[65], y[65];
        SM2GenKeyBySoft(priv, x, y);
        texts = {priv, x, y};
        key = sm2test::KeyFromTexts(texts);
    }
    sm2test::KeyTexts texts;
    sm2test::EvpKey key;
    const std::string id = "1234567812345678";
    const std::string message = "32 bytes of message to sign, ok.";
    // Must stay declared after message: members are initialised in order of declaration, and this
    // one is built from that string.
    const Bytes message_bytes = sm2test::BytesOf(message);
};

// Built on the first call and shared afterwards. Every SM2 benchmark calls this before its loop,
// which keeps key generation out of the timing and makes sure IniSM2 has run before any other
// module call.
const Sm2Setup& Setup() {
    static const Sm2Setup setup;
    return setup;
}

void BM_SM2Sign_Module(benchmark::State& state) {
    const Sm2Setup& s = Setup();
    // An SM2 signature is two 32-byte numbers, which as hex text take 128 characters, and the NUL
    // makes 129.
    char signature[129];
    for (auto _ : state) {
        benchmark::DoNotOptimize(SM2Sign(s.id.c_str(), s.message.c_str(), nullptr, signature, s.texts.priv.c_str()));
    }
}
BENCHMARK(BM_SM2Sign_Module);

void BM_SM2Sign_OpenSSL(benchmark::State& state) {
    const Sm2Setup& s = Setup();
    // The Bytes returned by the helper are created and dropped in each iteration, so this is part
    // of the reference's time, while the module writes into one fixed buffer.
    for (auto _ : state) benchmark::DoNotOptimize(sm2test::OpenSslSign(s.key.get(), s.id, s.message_bytes));
}
BENCHMARK(BM_SM2Sign_OpenSSL);
// A ratio above 1 means that the module takes longer than OpenSSL; the same holds for the other
// pairs here.
K5_BENCH_RATIO(BM_SM2Sign_Module, BM_SM2Sign_OpenSSL);

void BM_SM2Verify_Module(benchmark::State& state) {
    const Sm2Setup& s = Setup();
    char signature[129];
    // Signed once outside the loop, so only verification is timed.
    SM2Sign(s.id.c_str(), s.message.c_str(), nullptr, signature, s.texts.priv.c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            SM2Verfiy(s.id.c_str(), s.message.c_str(), s.texts.x.c_str(), s.texts.y.c_str(), signature));
    }
}
BENCHMARK(BM_SM2Verify_Module);

void BM_SM2Verify_OpenSSL(benchmark::State& state) {
    const Sm2Setup& s = Setup();
    // OpenSSL verifies a signature of its own making rather than the module's, as the module's is
    // text and this one is in the form its helper returns. Key, id and message are still the same
    // on both sides.
    const Bytes der = sm2test::OpenSslSign(s.key.get(), s.id, s.message_bytes);
    for (auto _ : state) benchmark::DoNotOptimize(sm2test::OpenSslVerify(s.key.get(), s.id, s.message_bytes, der));
}
BENCHMARK(BM_SM2Verify_OpenSSL);
K5_BENCH_RATIO(BM_SM2Verify_Module, BM_SM2Verify_OpenSSL);

void BM_SM2Enc_Module(benchmark::State& state) {
    const Sm2Setup& s = Setup();
    // The ciphertext is 97 bytes longer than the message, 129 for these 32 bytes: room for a
    // 65-byte uncompressed curve point and a 32-byte SM3 digest. The block is allocated once and
    // overwritten by each iteration.
    Bytes block(s.message_bytes.size() + 97);
    for (auto _ : state) {
        benchmark::DoNotOptimize(SM2Enc(s.message_bytes.data(), static_cast<int>(s.message_bytes.size()),
                                        block.data(), s.texts.x.c_str(), s.texts.y.c_str()));
    }
}
BENCHMARK(BM_SM2Enc_Module);

void BM_SM2Enc_OpenSSL(benchmark::State& state) {
    const Sm2Setup& s = Setup();
    for (auto _ : state) benchmark::DoNotOptimize(sm2test::OpenSslEncrypt(s.key.get(), s.message_bytes));
}
BENCHMARK(BM_SM2Enc_OpenSSL);
K5_BENCH_RATIO(BM_SM2Enc_Module, BM_SM2Enc_OpenSSL);

void BM_SM2Dec_Module(benchmark::State& state) {
    const Sm2Setup& s = Setup();
    // The block must have exactly the ciphertext's size, since block.size() is handed to SM2Dec as
    // the length to decipher; plain needs only the 32 bytes of the message.
    Bytes block(s.message_bytes.size() + 97), plain(s.message_bytes.size());
    SM2Enc(s.message_bytes.data(), static_cast<int>(s.message_bytes.size()), block.data(), s.texts.x.c_str(),
           s.texts.y.c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            SM2Dec(block.data(), static_cast<int>(block.size()), plain.data(), s.texts.priv.c_str()));
    }
}
BENCHMARK(BM_SM2Dec_Module);

void BM_SM2Dec_OpenSSL(benchmark::State& state) {
    const Sm2Setup& s = Setup();
    // Made once by OpenSSL's own encryption, so the loop times decryption alone, as on the
    // module's side.
    const Bytes der = sm2test::OpenSslEncrypt(s.key.get(), s.message_bytes);
    for (auto _ : state) benchmark::DoNotOptimize(sm2test::OpenSslDecrypt(s.key.get(), der));
}
BENCHMARK(BM_SM2Dec_OpenSSL);
K5_BENCH_RATIO(BM_SM2Dec_Module, BM_SM2Dec_OpenSSL);

}  // namespace
