// The key's 32-bit words travel little-endian: the data register's value and
// the TEA block and key words alike.
#pragma once

#include <cstdint>

namespace k5bridge {

inline std::uint32_t LoadLittle32(const unsigned char* bytes) {
    return bytes[0] | static_cast<std::uint32_t>(bytes[1]) << 8 | static_cast<std::uint32_t>(bytes[2]) << 16 |
           static_cast<std::uint32_t>(bytes[3]) << 24;
}

inline void StoreLittle32(std::uint32_t word, unsigned char* bytes) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(word >> (8 * i));
}

}  // namespace k5bridge
