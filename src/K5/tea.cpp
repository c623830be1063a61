/*
 * Enciphers and deciphers 8-byte blocks with a 16-byte key in 32 cycles, and builds the text forms
 * on those two block functions. Text goes into a padded copy, is enciphered there block by block
 * and leaves as hex; the way back decodes the hex into the caller's buffer and deciphers it in
 * place. Keys given as hex pass through one conversion first, so both directions derive the same
 * key from the same text. No state survives a call.
 */
#include "tea.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "export_guard.h"
#include "hex_text.h"
#include "little_endian.h"
#include "vexlan.h"

namespace k5 {
namespace {

constexpr std::uint32_t kDelta = 0x9E3779B9;
constexpr int kCycles = 32;
// The product wraps modulo 2^32 to 0xC6EF3720, exactly the sum enciphering holds after its last
// cycle.
constexpr std::uint32_t kDecipherStartSum = kDelta * kCycles;

struct KeyWords {
    explicit KeyWords(const unsigned char* key)
        : k0(LoadLittleEndian32(key)),
          k1(LoadLittleEndian32(key + 4)),
          k2(LoadLittleEndian32(key + 8)),
          k3(LoadLittleEndian32(key + 12)) {}
    std::uint32_t k0, k1, k2, k3;
};

// Everything is unsigned, so shifts and sums wrap by definition. The function itself is never
// inverted: deciphering computes the same value again and subtracts it.
std::uint32_t Mix(std::uint32_t word, std::uint32_t sum, std::uint32_t left_key, std::uint32_t right_key) {
    return ((word << 4) + left_key) ^ (word + sum) ^ ((word >> 5) + right_key);
}

// EnCode and DeCode: the key comes as hex text, and in and out may overlap
// because the block is worked on in a copy of its own.
template <typename Cipher>
void CipherCopy(const unsigned char* in, unsigned char* out, const char* key_text, Cipher cipher) {
    if (in == nullptr || out == nullptr) return;
    unsigned char block[kTeaBlockSize];
    std::memcpy(block, in, sizeof block);
    // The temporary key lives until the end of this full expression, so its data pointer stays
    // valid throughout the cipher call.
    cipher(block, TeaKeyFromText(key_text).data());
    std::memcpy(out, block, sizeof block);
}

}  // namespace

TeaKey TeaKeyFromText(const char* key_text) {
    TeaKey key{};
    HexStringToByteArrayEx(key_text, key.data());
    return key;
}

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
        // Takes the y just changed, not the one the cycle began with. This order is what
        // TeaDecipher has to undo.
        z += Mix(y, sum, k.k2, k.k3);
    }
    StoreLittleEndian32(y, block);
    StoreLittleEndian32(z, block + 4);
}

// Runs TeaEncipher's cycles backwards: z is restored first, while y still has the value that was
// mixed into it, then y from the restored z.
void TeaDecipher(unsigned char* block, const unsigned char* key) {
    const KeyWords k(key);
    std::uint32_t y = LoadLittleEndian32(block);
    std::uint32_t z = LoadLittleEndian32(block + 4);
    std::uint32_t sum = kDecipherStartSum;
#pragma GCC unroll 32
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        z -= Mix(y, sum, k.k2, k.k3);
        y -= Mix(z, sum, k.k0, k.k1);
        // Lowered only after both halves, since they shared one sum; after 32 cycles it is back at
        // zero.
        sum -= kDelta;
    }
    StoreLittleEndian32(y, block);
    StoreLittleEndian32(z, block + 4);
}

BlockText::BlockText(const char* text) {
    const std::size_t length = std::strlen(text);
    // Zero-filling supplies both the padding and the NUL, so only the characters are copied. "abc"
    // takes 8 bytes, all enciphered; a text of 10 characters takes 11, of which the first 8 are
    // enciphered and 3 stay plain.
    bytes_.assign(std::max(length + 1, kTeaBlockSize), 0);
    std::memcpy(bytes_.data(), text, length);
}

void BlockText::WriteHexText(char* out_hex) const { k5::WriteHexText(out_hex, bytes_.data(), bytes_.size()); }

}  // namespace k5

extern "C" {

// A missing block or key leaves everything alone: these exports have no way
// to report it.
VEXLAN_API void EncBySoft(unsigned char* block, const unsigned char* key) {
    if (block != nullptr && key != nullptr) k5::TeaEncipher(block, key);
}

VEXLAN_API void DecBySoft(unsigned char* block, const unsigned char* key) {
    if (block != nullptr && key != nullptr) k5::TeaDecipher(block, key);
}

VEXLAN_API void EnCode(const unsigned char* in, unsigned char* out, const char* key_text) {
    k5::CipherCopy(in, out, key_text, k5::TeaEncipher);
}

VEXLAN_API void DeCode(const unsigned char* in, unsigned char* out, const char* key_text) {
    k5::CipherCopy(in, out, key_text, k5::TeaDecipher);
}

// Without memory for its copy of the text it writes nothing.
VEXLAN_API void StrEnc(const char* text, char* out_hex, const char* key_text) {
    using namespace k5;
    if (text == nullptr || out_hex == nullptr) return;
    // The vector inside BlockText may throw when memory runs out, and an exception must not leave
    // a C export.
    GuardedExport([&] {
        const TeaKey key = TeaKeyFromText(key_text);
        BlockText blocks(text);
        blocks.ForEachWholeBlock([&key](unsigned char* block) {
            TeaEncipher(block, key.data());
            return 0;
        });
        // out_hex needs two digits for each byte plus a NUL: 17 characters for "abc", whose copy
        // is padded to 8 bytes.
        blocks.WriteHexText(out_hex);
    });
}

VEXLAN_API void DecString(const char* hex, char* out, const char* key_text) {
    using namespace k5;
    if (hex == nullptr || out == nullptr) return;
    const TeaKey key = TeaKeyFromText(key_text);
    const std::size_t digits = TextLength(hex);
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    // out serves as the work buffer and must hold digits / 2 bytes. With 22 digits, 11 bytes are
    // decoded, the first 8 deciphered and the last 3 kept as decoded, matching StrEnc's plain
    // tail. No NUL is added; it comes from the enciphered text.
    DigitPairsToBytes(hex, digits, bytes);
    ForEachWholeBlock(std::span<unsigned char>(bytes, digits / 2), [&key](unsigned char* block) {
        TeaDecipher(block, key.data());
        return 0;
    });
}

VEXLAN_API void StrDec(const char* hex, char* out, const char* key_text) { DecString(hex, out, key_text); }

// Counts the NUL as well, so it gives the buffer size for a text, not its character count.
VEXLAN_API int GetLen(const char* text) { return static_cast<int>(k5::TextLength(text) + 1); }

}  // extern "C"
