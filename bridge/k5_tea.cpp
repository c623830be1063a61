// The host's TEA and the deciphering of hex texts the key enciphered.
#include <cstring>

#include "k5.h"

namespace {

constexpr std::uint32_t kDelta = 0x9E3779B9;
constexpr std::uint32_t kDecipherSum = 0xC6EF3720;  // 32 * kDelta
constexpr int kCycles = 32;
constexpr int kKeyLength = 16;
constexpr std::size_t kBlock = 8;

std::uint32_t Word(const unsigned char* bytes) {
    return bytes[0] | static_cast<std::uint32_t>(bytes[1]) << 8 | static_cast<std::uint32_t>(bytes[2]) << 16 |
           static_cast<std::uint32_t>(bytes[3]) << 24;
}

void PutWord(std::uint32_t word, unsigned char* bytes) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(word >> (8 * i));
}

}  // namespace

void K5::EncBySoft(unsigned char* block, const unsigned char* key) {
    std::uint32_t y = Word(block), z = Word(block + 4), sum = 0;
    const std::uint32_t k0 = Word(key), k1 = Word(key + 4), k2 = Word(key + 8), k3 = Word(key + 12);
    for (int i = 0; i < kCycles; ++i) {
        sum += kDelta;
        y += ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
        z += ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
    }
    PutWord(y, block);
    PutWord(z, block + 4);
}

void K5::DecBySoft(unsigned char* block, const unsigned char* key) {
    std::uint32_t y = Word(block), z = Word(block + 4), sum = kDecipherSum;
    const std::uint32_t k0 = Word(key), k1 = Word(key + 4), k2 = Word(key + 8), k3 = Word(key + 12);
    for (int i = 0; i < kCycles; ++i) {
        z -= ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
        y -= ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
        sum -= kDelta;
    }
    PutWord(y, block);
    PutWord(z, block + 4);
}

void K5::MakeTeaKey(const char* key_text, unsigned char* key) {
    std::memset(key, 0, kKeyLength);
    if (key_text != nullptr) HexStringToByteArrayEx(key_text, key);
}

void K5::DecString(const char* hex, char* out, const char* key_text) {
    if (hex == nullptr) return;
    unsigned char key[kKeyLength];
    MakeTeaKey(key_text, key);
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    HexStringToByteArray(hex, bytes);
    // Whole blocks of digit pairs only: a lone last digit's byte stays as it is.
    const std::size_t paired = std::strlen(hex) / 2;
    for (std::size_t offset = 0; offset + kBlock <= paired; offset += kBlock) DecBySoft(bytes + offset, key);
}
