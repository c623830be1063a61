#include "model/tea_cipher.h"

namespace k5sim {
namespace {

constexpr std::uint32_t kDelta = 0x9E3779B9;
constexpr unsigned kRounds = 32;

std::uint32_t Word(std::span<const std::uint8_t> bytes, std::size_t index) {
    std::uint32_t word = 0;
    for (std::size_t i = 4; i-- > 0;) word = (word << 8) | bytes[4 * index + i];
    return word;
}

TeaBlock ToBlock(std::uint32_t v0, std::uint32_t v1) {
    TeaBlock block{};
    for (std::size_t i = 0; i < 4; ++i) {
        block[i] = static_cast<std::uint8_t>(v0 >> (8 * i));
        block[4 + i] = static_cast<std::uint8_t>(v1 >> (8 * i));
    }
    return block;
}

struct Words {
    std::uint32_t v0, v1;
    std::array<std::uint32_t, 4> k;
};

Words Load(std::span<const std::uint8_t, 8> block, const TeaKeyBytes& key) {
    return {Word(block, 0), Word(block, 1), {Word(key, 0), Word(key, 1), Word(key, 2), Word(key, 3)}};
}

std::uint32_t Round(std::uint32_t v, std::uint32_t sum, std::uint32_t ka, std::uint32_t kb) {
    return ((v << 4) + ka) ^ (v + sum) ^ ((v >> 5) + kb);
}

}  // namespace

TeaBlock TeaEncipherBlock(std::span<const std::uint8_t, 8> block, const TeaKeyBytes& key) {
    Words w = Load(block, key);
    std::uint32_t sum = 0;
    for (unsigned round = 0; round < kRounds; ++round) {
        sum += kDelta;
        w.v0 += Round(w.v1, sum, w.k[0], w.k[1]);
        w.v1 += Round(w.v0, sum, w.k[2], w.k[3]);
    }
    return ToBlock(w.v0, w.v1);
}

TeaBlock TeaDecipherBlock(std::span<const std::uint8_t, 8> block, const TeaKeyBytes& key) {
    Words w = Load(block, key);
    std::uint32_t sum = kDelta * kRounds;
    for (unsigned round = 0; round < kRounds; ++round) {
        w.v1 -= Round(w.v0, sum, w.k[2], w.k[3]);
        w.v0 -= Round(w.v1, sum, w.k[0], w.k[1]);
        sum -= kDelta;
    }
    return ToBlock(w.v0, w.v1);
}

}  // namespace k5sim
