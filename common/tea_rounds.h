// TEA as published (32 cycles, delta 0x9E3779B9) on one 8-byte block under a
// 16-byte key: the key's own block cipher, which both libraries also run on
// the host. Block and key words are little-endian and may sit at any byte
// position. How a key is made from text and how a text is cut into blocks
// differ between the libraries and stay with each.
#pragma once

#include <cstddef>

namespace k5::common {

constexpr std::size_t kTeaBlockSize = 8;
constexpr std::size_t kTeaKeySize = 16;

// The block in place.
void TeaEncipher(unsigned char* block, const unsigned char* key);
void TeaDecipher(unsigned char* block, const unsigned char* key);

}  // namespace k5::common
