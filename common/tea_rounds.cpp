#include "tea_rounds.h"

#include <cstdint>

#include "little_endian.h"

namespace k5::common {
namespace {

constexpr std::uint32_t kDelta = 0x9E3779B9;
constexpr int kCycles = 32;
constexpr std::uint32_t kDecipherStartSum = kDelta * kCycles;

struct KeyWords {
    explicit KeyWords(const unsigned char* key)
        : k0(LoadLittleEndian32(key)),
          k1(LoadLittleEndian32(key + 4)),
          k2(LoadLittleEndian32(key + 8)),
          k3(LoadLittleEndian32(key + 12)) {}
    std::uint32_t k0, k1, k2, k3;
};

std::uint32_t Mix(std::uint32_t word, std::uint32_t sum, std::uint32_t left_key, std::uint32_t right_key) {
    return ((word << 4) + left_key) ^ (word + sum) ^ ((word >> 5) + right_key);
}

}  // namespace

void TeaEncipher(unsigned char* block, const unsigned char* key) {
    const KeyWords k(key);
    std::uint32_t y = LoadLittleEndian32(block);
    std::uint32_t z = LoadLittleEndian32(block + 4);
    std::uint32_t sum = 0;
    // Unrolled, every cycle's sum is a constant and no loop bookkeeping
    // competes with the chain of dependent steps that bounds a block's time.
#pragma GCC unroll 32
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        sum += kDelta;
        y += Mix(z, sum, k.k0, k.k1);
        z += Mix(y, sum, k.k2, k.k3);
    }
    StoreLittleEndian32(y, block);
    StoreLittleEndian32(z, block + 4);
}

void TeaDecipher(unsigned char* block, const unsigned char* key) {
    const KeyWords k(key);
    std::uint32_t y = LoadLittleEndian32(block);
    std::uint32_t z = LoadLittleEndian32(block + 4);
    std::uint32_t sum = kDecipherStartSum;
#pragma GCC unroll 32
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        z -= Mix(y, sum, k.k2, k.k3);
        y -= Mix(z, sum, k.k0, k.k1);
        sum -= kDelta;
    }
    StoreLittleEndian32(y, block);
    StoreLittleEndian32(z, block + 4);
}

}  // namespace k5::common
