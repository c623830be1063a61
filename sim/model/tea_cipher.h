// The key's own block cipher: TEA with 32 cycles on 8-byte blocks under a
// 16-byte key, block and key words little-endian. The model keeps a TEA of
// its own, apart from the library's, so that a test comparing the two checks
// something. Any family that enciphers or deciphers with the key's cipher
// calls these.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace k5sim {

using TeaBlock = std::array<std::uint8_t, 8>;
using TeaKeyBytes = std::array<std::uint8_t, 16>;

TeaBlock TeaEncipherBlock(std::span<const std::uint8_t, 8> block, const TeaKeyBytes& key);
TeaBlock TeaDecipherBlock(std::span<const std::uint8_t, 8> block, const TeaKeyBytes& key);

}  // namespace k5sim
