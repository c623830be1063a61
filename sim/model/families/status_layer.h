// What the key's status-word commands share: a 16-bit little-endian status
// at the head of every answer (0 for done), data after it, and little-endian
// fields in their requests.
#pragma once

#include <algorithm>
#include <cstdint>

#include "model/command_table.h"

namespace k5sim {

// Sized once and filled, rather than grown by insert: GCC 12 at -O3 reports
// a false array-bounds overflow for the insert after a two-byte list.
inline Bytes StatusAnswer(std::uint16_t status, std::span<const std::uint8_t> data = {}) {
    Bytes answer(2 + data.size());
    answer[0] = static_cast<std::uint8_t>(status & 0xFF);
    answer[1] = static_cast<std::uint8_t>(status >> 8);
    std::copy(data.begin(), data.end(), answer.begin() + 2);
    return answer;
}

// Whether the report holds every byte before `end`: the key answers nothing
// from bytes it did not receive.
inline bool Reaches(const Request& request, std::size_t end) { return request.Size() >= end; }

inline std::uint16_t LittleEndian16(const Request& request, std::size_t at) {
    return static_cast<std::uint16_t>(request.Byte(at) | request.Byte(at + 1) << 8);
}

inline std::uint32_t LittleEndian32(const Request& request, std::size_t at) {
    return static_cast<std::uint32_t>(LittleEndian16(request, at)) |
           static_cast<std::uint32_t>(LittleEndian16(request, at + 2)) << 16;
}

}  // namespace k5sim
