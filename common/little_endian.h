// The key's multi-byte fields are little-endian whatever the host; a plain
// copy lets the compiler use single unaligned loads and stores.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace k5::common {

inline std::uint32_t LoadLittleEndian32(const unsigned char* bytes) {
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
    return value;
}

inline void StoreLittleEndian32(std::uint32_t value, unsigned char* bytes) {
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
    std::memcpy(bytes, &value, sizeof value);
}

inline void StoreLittleEndian16(std::uint16_t value, unsigned char* bytes) {
    bytes[0] = static_cast<unsigned char>(value & 0xFF);
    bytes[1] = static_cast<unsigned char>(value >> 8);
}

}  // namespace k5::common
