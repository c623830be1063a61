// The host's TEA and the deciphering of hex texts the key enciphered.
#include <cstring>

#include "k5.h"
#include "tea_rounds.h"

using k5::common::kTeaBlockSize;
using k5::common::kTeaKeySize;

void K5::EncBySoft(unsigned char* block, const unsigned char* key) { k5::common::TeaEncipher(block, key); }

void K5::DecBySoft(unsigned char* block, const unsigned char* key) { k5::common::TeaDecipher(block, key); }

void K5::MakeTeaKey(const char* key_text, unsigned char* key) {
    std::memset(key, 0, kTeaKeySize);
    if (key_text != nullptr) HexStringToByteArrayEx(key_text, key);
}

void K5::DecString(const char* hex, char* out, const char* key_text) {
    if (hex == nullptr) return;
    unsigned char key[kTeaKeySize];
    MakeTeaKey(key_text, key);
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    HexStringToByteArray(hex, bytes);
    // Whole blocks of digit pairs only: a lone last digit's byte stays as it is.
    const std::size_t paired = std::strlen(hex) / 2;
    for (std::size_t offset = 0; offset + kTeaBlockSize <= paired; offset += kTeaBlockSize) {
        DecBySoft(bytes + offset, key);
    }
}
