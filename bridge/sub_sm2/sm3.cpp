// The SM3 compression and its streaming frame. Whole blocks are compressed
// straight from the caller's bytes; only a partial block is copied.
#include "sm3.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

// The message expansion's two forms: SSE2 where the compiler targets it, and
// plain C++ elsewhere or when K5_SM3_PORTABLE asks for it (the tests build
// both on x86-64).
#if defined(__SSE2__) && !defined(K5_SM3_PORTABLE)
#define K5_SM3_SSE2_EXPANSION 1
#include <emmintrin.h>
#endif

namespace sub_sm2 {
namespace {

constexpr std::uint32_t kInitialValue[8] = {0x7380166F, 0x4914B2B9, 0x172442D7, 0xDA8A0600,
                                            0xA96F30BC, 0x163138AA, 0xE38DEE4D, 0xB0FB0E4E};

// T_j rotated left by j mod 32, as each round adds it.
constexpr std::array<std::uint32_t, 64> kRoundConstants = [] {
    std::array<std::uint32_t, 64> t{};
    for (int j = 0; j < 64; ++j) t[j] = std::rotl(j < 16 ? 0x79CC4519u : 0x7A879D8Au, j % 32);
    return t;
}();

std::uint32_t LoadBigEndian(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void StoreBigEndian(std::uint32_t v, unsigned char* p) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

std::uint32_t P0(std::uint32_t x) { return x ^ std::rotl(x, 9) ^ std::rotl(x, 17); }

// ExpandThree writes W[k], W[k + 1] and W[k + 2] at w.
#ifdef K5_SM3_SSE2_EXPANSION
// Three words at a time on the vector unit (SSE2 is part of every x86-64
// processor) while the rounds keep the integer units busy; done in scalar
// code it competes with the rounds and SM3 falls behind the crypto library's
// own. The fourth lane written is scratch that the next call overwrites
// before any round reads it.
__m128i Load4(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

template <int N>
__m128i Rotl4(__m128i x) {
    return _mm_or_si128(_mm_slli_epi32(x, N), _mm_srli_epi32(x, 32 - N));
}

void ExpandThree(std::uint32_t* w) {
    __m128i x = _mm_xor_si128(_mm_xor_si128(Load4(w - 16), Load4(w - 9)), Rotl4<15>(Load4(w - 3)));
    x = _mm_xor_si128(_mm_xor_si128(x, Rotl4<15>(x)), Rotl4<23>(x));  // P1
    x = _mm_xor_si128(_mm_xor_si128(x, Rotl4<7>(Load4(w - 13))), Load4(w - 6));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), x);
}
#else
std::uint32_t P1(std::uint32_t x) { return x ^ std::rotl(x, 15) ^ std::rotl(x, 23); }

// The three words depend only on words before them.
void ExpandThree(std::uint32_t* w) {
    for (int i = 0; i < 3; ++i) {
        w[i] = P1(w[i - 16] ^ w[i - 9] ^ std::rotl(w[i - 3], 15)) ^ std::rotl(w[i - 13], 7) ^ w[i - 6];
    }
}
#endif

// Round J expands the words that round J + 3 first needs, so each group is
// ready a few rounds before its use.
constexpr int kExpansionLead = 3;
constexpr int kScheduleWords = 68;

template <int J>
std::uint32_t FF(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    if constexpr (J < 16) return x ^ y ^ z;
    else return (x & y) | (z & (x | y));
}

template <int J>
std::uint32_t GG(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    if constexpr (J < 16) return x ^ y ^ z;
    else return z ^ (x & (y ^ z));
}

// One round with the registers renamed rather than shifted: the new A lands
// in d and the new E in h, so four calls with rotated arguments bring every
// register back to its own name.
template <int J>
void Round(std::uint32_t a, std::uint32_t& b, std::uint32_t c, std::uint32_t& d, std::uint32_t e,
           std::uint32_t& f, std::uint32_t g, std::uint32_t& h, std::uint32_t* w) {
    constexpr int k = J + 4 + kExpansionLead;
    if constexpr (k >= 16 && k < kScheduleWords && (k - 16) % 3 == 0) ExpandThree(w + k);
    std::uint32_t a12 = std::rotl(a, 12);
    std::uint32_t ss1 = std::rotl(a12 + e + kRoundConstants[J], 7);
    std::uint32_t ss2 = ss1 ^ a12;
    d = FF<J>(a, b, c) + d + ss2 + (w[J] ^ w[J + 4]);
    h = P0(GG<J>(e, f, g) + h + ss1 + w[J]);
    b = std::rotl(b, 9);
    f = std::rotl(f, 19);
}

template <int J>
void FourRounds(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d, std::uint32_t& e,
                std::uint32_t& f, std::uint32_t& g, std::uint32_t& h, std::uint32_t* w) {
    Round<J>(a, b, c, d, e, f, g, h, w);
    Round<J + 1>(d, a, b, c, h, e, f, g, w);
    Round<J + 2>(c, d, a, b, g, h, e, f, w);
    Round<J + 3>(b, c, d, a, f, g, h, e, w);
}

}  // namespace

void SM3Block(SM3Context& context, const unsigned char* block) {
    // Room for the scratch lanes of the last expansion groups.
    alignas(16) std::uint32_t w[kScheduleWords + 4];
    for (int j = 0; j < 16; ++j) w[j] = LoadBigEndian(block + 4 * j);
    w[16] = 0;  // the vector expansion's first scratch lane reads it

    std::uint32_t a = context.words[0], b = context.words[1], c = context.words[2], d = context.words[3];
    std::uint32_t e = context.words[4], f = context.words[5], g = context.words[6], h = context.words[7];
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (FourRounds<4 * I>(a, b, c, d, e, f, g, h, w), ...);
    }(std::make_index_sequence<16>{});
    context.words[0] ^= a;
    context.words[1] ^= b;
    context.words[2] ^= c;
    context.words[3] ^= d;
    context.words[4] ^= e;
    context.words[5] ^= f;
    context.words[6] ^= g;
    context.words[7] ^= h;
}

void SM3Start(SM3Context& context, const SM3Context* source) {
    if (source != nullptr) {
        context = *source;
        return;
    }
    context.count_low = 0;
    context.count_high = 0;
    std::copy(std::begin(kInitialValue), std::end(kInitialValue), context.words);
}

void SM3Update(SM3Context& context, const unsigned char* bytes, int length) {
    if (length <= 0) return;
    auto remaining = static_cast<std::uint32_t>(length);
    std::uint32_t buffered = context.count_low % kSM3BlockSize;
    context.count_low += remaining;
    if (context.count_low < remaining) ++context.count_high;

    if (buffered > 0) {
        std::uint32_t taken = std::min(remaining, kSM3BlockSize - buffered);
        std::memcpy(context.block + buffered, bytes, taken);
        bytes += taken;
        remaining -= taken;
        if (buffered + taken < kSM3BlockSize) return;
        SM3Block(context, context.block);
    }
    for (; remaining >= kSM3BlockSize; remaining -= kSM3BlockSize, bytes += kSM3BlockSize) SM3Block(context, bytes);
    std::memcpy(context.block, bytes, remaining);
}

void SM3Final(SM3Context& context, unsigned char* digest) {
    constexpr std::uint32_t kLengthOffset = kSM3BlockSize - 8;
    std::uint32_t used = context.count_low % kSM3BlockSize;
    context.block[used++] = 0x80;
    if (used > kLengthOffset) {
        std::memset(context.block + used, 0, kSM3BlockSize - used);
        SM3Block(context, context.block);
        used = 0;
    }
    std::memset(context.block + used, 0, kLengthOffset - used);
    std::uint64_t bits = ((std::uint64_t{context.count_high} << 32) | context.count_low) << 3;
    StoreBigEndian(static_cast<std::uint32_t>(bits >> 32), context.block + kLengthOffset);
    StoreBigEndian(static_cast<std::uint32_t>(bits), context.block + kLengthOffset + 4);
    SM3Block(context, context.block);
    for (int i = 0; i < 8; ++i) StoreBigEndian(context.words[i], digest + 4 * i);
}

}  // namespace sub_sm2
