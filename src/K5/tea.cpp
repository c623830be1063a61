#include "tea.h"

#include <algorithm>
#include <cstring>

#include "export_guard.h"
#include "hex_text.h"
#include "vexlan.h"

namespace k5 {
namespace {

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
    if (block != nullptr && key != nullptr) k5::common::TeaEncipher(block, key);
}

VEXLAN_API void DecBySoft(unsigned char* block, const unsigned char* key) {
    if (block != nullptr && key != nullptr) k5::common::TeaDecipher(block, key);
}

VEXLAN_API void EnCode(const unsigned char* in, unsigned char* out, const char* key_text) {
    k5::CipherCopy(in, out, key_text, k5::common::TeaEncipher);
}

VEXLAN_API void DeCode(const unsigned char* in, unsigned char* out, const char* key_text) {
    k5::CipherCopy(in, out, key_text, k5::common::TeaDecipher);
}

// Without memory for its copy of the text it writes nothing.
VEXLAN_API void StrEnc(const char* text, char* out_hex, const char* key_text) {
    using namespace k5;
    if (text == nullptr || out_hex == nullptr) return;
    GuardedExport([&] {
        const TeaKey key = TeaKeyFromText(key_text);
        BlockText blocks(text);
        blocks.ForEachWholeBlock([&key](unsigned char* block) {
            common::TeaEncipher(block, key.data());
            return 0;
        });
        blocks.WriteHexText(out_hex);
    });
}

VEXLAN_API void DecString(const char* hex, char* out, const char* key_text) {
    using namespace k5;
    if (hex == nullptr || out == nullptr) return;
    const TeaKey key = TeaKeyFromText(key_text);
    const std::size_t digits = TextLength(hex);
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    DigitPairsToBytes(hex, digits, bytes);
    ForEachWholeBlock(std::span<unsigned char>(bytes, digits / 2), [&key](unsigned char* block) {
        common::TeaDecipher(block, key.data());
        return 0;
    });
}

VEXLAN_API void StrDec(const char* hex, char* out, const char* key_text) { DecString(hex, out, key_text); }

// Counts the NUL as well, so it gives the buffer size for a text, not its character count.
VEXLAN_API int GetLen(const char* text) { return static_cast<int>(k5::TextLength(text) + 1); }

}  // extern "C"
