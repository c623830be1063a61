// The host's TEA and the deciphering of hex texts the key enciphered.
#include <cstring>

#include "k5.h"
#include "k5_little_endian.h"

namespace {

using k5bridge::LoadLittle32;
using k5bridge::StoreLittle32;

constexpr std::uint32_t kDelta = 0x9E3779B9;
constexpr std::uint32_t kDecipherSum = 0xC6EF3720;  // 32 * kDelta
constexpr int kCycles = 32;
constexpr int kKeyLength = 16;
constexpr std::size_t kBlock = 8;

}  // namespace

void K5::EncBySoft(unsigned char* block, const unsigned char* key) {
    std::uint32_t y = LoadLittle32(block), z = LoadLittle32(block + 4), sum = 0;
    const std::uint32_t k0 = LoadLittle32(key), k1 = LoadLittle32(key + 4);
    const std::uint32_t k2 = LoadLittle32(key + 8), k3 = LoadLittle32(key + 12);
    // All arithmetic wraps at 32 bits. After 32 additions sum has reached kDecipherSum, the value
    // DecBySoft starts from.
    for (int i = 0; i < kCycles; ++i) {
        sum += kDelta;
        y += ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
        // Uses the y just changed, so the two lines cannot be swapped.
        z += ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
    }
    StoreLittle32(y, block);
    StoreLittle32(z, block + 4);
}

void K5::DecBySoft(unsigned char* block, const unsigned char* key) {
    std::uint32_t y = LoadLittle32(block), z = LoadLittle32(block + 4), sum = kDecipherSum;
    const std::uint32_t k0 = LoadLittle32(key), k1 = LoadLittle32(key + 4);
    const std::uint32_t k2 = LoadLittle32(key + 8), k3 = LoadLittle32(key + 12);
    for (int i = 0; i < kCycles; ++i) {
        // Undoes a cycle backwards: z first, while y still has the value that z was mixed with,
        // then y, and sum is lowered only after both.
        z -= ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
        y -= ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
        sum -= kDelta;
    }
    StoreLittle32(y, block);
    StoreLittle32(z, block + 4);
}

void K5::MakeTeaKey(const char* key_text, unsigned char* key) {
    // Cleared first so that a short key text leaves zeros behind its digits.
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
    // Blocks are deciphered independently, without chaining. For 37 digits paired is 18, so the
    // blocks at 0 and 8 are deciphered, and bytes 16 to 18 stay as converted.
    for (std::size_t offset = 0; offset + kBlock <= paired; offset += kBlock) DecBySoft(bytes + offset, key);
}
