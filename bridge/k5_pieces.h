// The one loop of the bridge's multi-piece operations (pieces in ascending
// order, the first nonzero result ends it and is returned) and the address
// field their pieces carry.
#pragma once

#include <algorithm>
#include <cstdint>

#include "k5_result_codes.h"

namespace k5bridge {

// piece(offset, n) for each piece of at most `size` bytes of `count`. The
// offset is counted in 64 bits, so a count near 2^32 cannot wrap it.
template <typename Piece>
int InPieces(std::uint32_t count, std::uint32_t size, Piece&& piece) {
    for (std::uint64_t offset = 0; offset < count; offset += size) {
        const auto n = static_cast<std::uint8_t>(std::min<std::uint64_t>(count - offset, size));
        if (const int result = piece(static_cast<std::uint32_t>(offset), n); result != ErrNone) return result;
    }
    return ErrNone;
}

// A 16-bit address field, little-endian: only the low 16 bits travel.
inline void PutAddress(unsigned char* field, int address) {
    field[0] = static_cast<unsigned char>(address);
    field[1] = static_cast<unsigned char>(address >> 8);
}

// The address of the piece at offset, in the 16 bits the field carries.
inline int PieceAddress(int address, std::uint32_t offset) {
    return static_cast<int>((static_cast<std::uint32_t>(address) + offset) & 0xFFFF);
}

}  // namespace k5bridge
