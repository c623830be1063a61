// Test data whose every byte differs from its neighbours, so a byte moved,
// lost or written twice shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace k5test {

using Bytes = std::vector<std::uint8_t>;

// Bytes that differ across any 256 in a row, starting at first.
inline Bytes Pattern(std::size_t count, std::uint8_t first = 1) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(first + i * 7);
    return bytes;
}

}  // namespace k5test
